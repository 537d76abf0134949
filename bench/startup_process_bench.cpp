// Start-up of the whole program as a user sees it: from the fork of vort_8 to its main window mapped
// on an X display under a window manager, on a fresh home folder and on a home made by an earlier
// run. The display (Xvfb) and the window manager (openbox when installed) are started here.
//
//   startup_process_bench [--runs N] [--no-wm] [--program PATH] [--vs PATH]
//
// Every run gets its own home; the second-home runs start on a home that a run before closed
// normally (through the window manager's close request). Each start also gives its first paint
// (the window's menu bar drawn) and the program's CPU time up to it. Prints each run and the
// median, minimum and maximum of both kinds, with the load average. --vs names a second program (an older build)
// started in turn with the first, run by run, and prints the ratio of the medians.
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        for (const std::string& e : env)
            putenv(strdup(e.c_str()));
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        if (keepFd != 1)
            dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> a;
        for (const std::string& s : argv)
            a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execvp(a[0], a.data());
        _exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// Xvfb on a display it picks itself (-displayfd); returns the display's number.
int startDisplay(pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string got;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        got += c;
    close(fds[0]);
    if (got.empty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        stop(pid);
        std::exit(1);
    }
    return std::atoi(got.c_str());
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return a;
}

bool wmRunning(xcb_connection_t* c)
{
    auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "WM_S0")), nullptr);
    const bool owned = r && r->owner != XCB_NONE;
    std::free(r);
    return owned;
}

std::vector<xcb_window_t> clientList(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<xcb_window_t> out;
    auto* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024), nullptr);
    if (r) {
        const auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(r));
        out.assign(w, w + xcb_get_property_value_length(r) / 4);
        std::free(r);
    }
    return out;
}

// The top-level windows of the program, as children of the root (no window manager).
std::vector<xcb_window_t> topLevels(xcb_connection_t* c, xcb_window_t root)
{
    std::vector<xcb_window_t> out;
    auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (r) {
        const xcb_window_t* w = xcb_query_tree_children(r);
        out.assign(w, w + xcb_query_tree_children_length(r));
        std::free(r);
    }
    return out;
}

struct Session {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    bool wm = false;
    std::string display;
};

// The process a managed window belongs to, as the toolkit states it (_NET_WM_PID).
uint32_t windowPid(xcb_connection_t* c, xcb_window_t w)
{
    uint32_t out = 0;
    auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1),
                                     nullptr);
    if (r) {
        if (xcb_get_property_value_length(r) == 4)
            out = *static_cast<uint32_t*>(xcb_get_property_value(r));
        std::free(r);
    }
    return out;
}

// Whether process p is pid or runs under it (the program started through a wrapper: a profiler,
// strace).
bool startedBy(pid_t p, pid_t pid)
{
    for (int depth = 0; p > 1 && depth < 16; ++depth) {
        if (p == pid)
            return true;
        FILE* f = std::fopen(("/proc/" + std::to_string(p) + "/stat").c_str(), "r");
        if (!f)
            return false;
        char buf[512] = {};
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        const char* close = std::strrchr(buf, ')');
        if (!n || !close)
            return false;
        char state = 0;
        int parent = 0;
        if (std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
            return false;
        p = parent;
    }
    return false;
}

// Closes the program as the user does: the window manager's close request to each of its windows,
// then waits for it to end (killed when it does not go in 20 s). The window manager maps its frame
// before it lists the client in _NET_CLIENT_LIST, so the list is read again until the program's
// window is in it; a request sent to an empty list would leave the program running.
void closeProgram(Session& s, pid_t pid)
{
    const xcb_atom_t protocols = atom(s.c, "WM_PROTOCOLS"), del = atom(s.c, "WM_DELETE_WINDOW");
    std::vector<xcb_window_t> mine;
    for (int i = 0; i < 250 && mine.empty(); ++i) {
        for (xcb_window_t w : s.wm ? clientList(s.c, s.root) : topLevels(s.c, s.root))
            if (startedBy(pid_t(windowPid(s.c, w)), pid))
                mine.push_back(w);
        if (mine.empty())
            usleep(20000);
    }
    if (mine.empty())
        std::fprintf(stderr, "no window of the program is listed by the window manager\n");
    for (xcb_window_t w : mine) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = protocols;
        ev.data.data32[0] = del;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(s.c, 0, w, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    }
    xcb_flush(s.c);
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(20000);
    }
    std::fprintf(stderr, "the program did not close; killed\n");
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// CPU time the process pid has used so far, its threads together, in seconds (the scheduler's
// nanosecond count; the tick count of /proc/PID/stat is only 10 ms fine).
double processCpu(pid_t pid)
{
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (!f)
            continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1)
            total += double(ns) / 1e9;
        std::fclose(f);
    }
    return total;
}

// The program's own window among the managed (or top-level) ones.
xcb_window_t programWindow(Session& s, pid_t pid)
{
    for (xcb_window_t w : s.wm ? clientList(s.c, s.root) : topLevels(s.c, s.root))
        if (startedBy(pid_t(windowPid(s.c, w)), pid))
            return w;
    return XCB_NONE;
}

// One line of the window's pixels across its menu bar: before the program paints, the window
// holds one colour (nothing drawn); its first paint puts the menu's text there.
bool painted(xcb_connection_t* c, xcb_window_t w)
{
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return false;
    const uint16_t width = std::min<uint16_t>(g->width, 400);
    std::free(g);
    auto* img = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 10, width, 1, ~0u), nullptr);
    if (!img)
        return false;
    const auto* px = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
    const int n = xcb_get_image_data_length(img) / 4;
    bool differs = false;
    for (int i = 1; i < n && !differs; ++i)
        differs = (px[i] & 0xffffff) != (px[0] & 0xffffff);
    std::free(img);
    return differs;
}

struct Start {
    double mapped = -1;  // seconds from the fork to the window mapped
    double cpu = -1;     // the program's CPU seconds up to its first paint
    double paint = -1;   // seconds from the fork to the first paint
};

// From the fork to the first managed window of the program mapped and to its first paint (with
// the CPU time the program used until then); closes the program through the close request and
// waits for it (killed when it does not go in 20 s).
Start oneStart(Session& s, const std::string& program, const fs::path& home)
{
    // Drain what earlier runs left.
    while (xcb_generic_event_t* e = xcb_poll_for_event(s.c))
        std::free(e);
    // The session's private folder, as a desktop login makes it.
    fs::create_directories(home / ".run");
    fs::permissions(home / ".run", fs::perms::owner_all, fs::perm_options::replace);
    const auto t0 = Clock::now();
    const pid_t pid = spawn({program}, {"DISPLAY=" + s.display, "VORT_HOME=" + home.string(), "HOME=" + home.string(),
                                        "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                        "XDG_RUNTIME_DIR=" + (home / ".run").string(), "QT_QPA_PLATFORM=xcb"});
    Start out;
    const auto deadline = t0 + std::chrono::seconds(30);
    while (out.mapped < 0 && Clock::now() < deadline) {
        pollfd p{xcb_get_file_descriptor(s.c), POLLIN, 0};
        poll(&p, 1, 50);
        while (xcb_generic_event_t* e = xcb_poll_for_event(s.c)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY && out.mapped < 0) {
                auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
                if (!m->override_redirect)
                    out.mapped = std::chrono::duration<double>(Clock::now() - t0).count();
            }
            std::free(e);
        }
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "the program ended before its window was shown\n");
            return {};
        }
    }
    // The first paint: the window's pixels looked at every half millisecond (the program's CPU
    // read just before each look, so the figure errs by at most one interval of its work).
    xcb_window_t w = XCB_NONE;
    while (out.mapped > 0 && out.paint < 0 && Clock::now() < deadline) {
        const double cpu = processCpu(pid);
        if (w == XCB_NONE)
            w = programWindow(s, pid);
        if (w != XCB_NONE && painted(s.c, w)) {
            out.cpu = cpu;
            out.paint = std::chrono::duration<double>(Clock::now() - t0).count();
            break;
        }
        usleep(500);
    }
    closeProgram(s, pid);
    return out;
}

struct Figures {
    double median, min, max;
};

Figures figures(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.empty())
        return {0, 0, 0};
    const size_t n = v.size();
    const double med = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {med, v.front(), v.back()};
}

std::string loadAverage()
{
    char buf[128] = {};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(buf, sizeof buf, f))
            buf[0] = 0;
        std::fclose(f);
    }
    std::string s(buf);
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    bool useWm = true;
    std::string program, other;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-wm")
            useWm = false;
        else if (a == "--program" && i + 1 < argc)
            program = argv[++i];
        else if (a == "--vs" && i + 1 < argc)
            other = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--runs N] [--no-wm] [--program PATH] [--vs PATH]\n", argv[0]);
            return 2;
        }
    }
    if (program.empty())
        program = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "app" / "vort_8").string();
    for (const std::string& p : {program, other})
        if (!p.empty() && !fs::exists(p)) {
            std::fprintf(stderr, "no program %s\n", p.c_str());
            return 2;
        }

    pid_t xvfb = 0, wm = 0;
    Session s;
    s.display = ":" + std::to_string(startDisplay(xvfb));
    s.c = xcb_connect(s.display.c_str(), nullptr);
    if (xcb_connection_has_error(s.c)) {
        std::fprintf(stderr, "no connection to %s\n", s.display.c_str());
        stop(xvfb);
        return 1;
    }
    s.root = xcb_setup_roots_iterator(xcb_get_setup(s.c)).data->root;
    if (useWm) {
        wm = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + s.display});
        for (int i = 0; i < 250 && !wmRunning(s.c); ++i)
            usleep(20000);
        s.wm = wmRunning(s.c);
        if (!s.wm) {
            std::fprintf(stderr, "openbox did not start (install it, or give --no-wm)\n");
            stop(wm);
            stop(xvfb);
            return 1;
        }
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(s.c, s.root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(s.c);

    char tmpl[] = "/tmp/vort-startup-XXXXXX";
    const fs::path base = mkdtemp(tmpl);
    // With --vs the two programs take turns, run by run, so that both see the same load.
    std::vector<std::string> programs{program};
    if (!other.empty())
        programs.push_back(other);
    struct Series {
        std::vector<double> fresh, second, freshCpu, secondCpu;
    };
    std::vector<Series> series(programs.size());
    for (size_t k = 0; k < programs.size(); ++k)
        std::printf("program %c: %s\n", char('A' + k), programs[k].c_str());
    std::printf("display %s%s\n", s.display.c_str(), s.wm ? " under openbox" : "");
    // One warm-up start of each (the programs' files into the page cache), not counted.
    for (size_t k = 0; k < programs.size(); ++k)
        oneStart(s, programs[k], base / ("warm" + std::to_string(k)));
    bool complete = true;
    for (int i = 0; i < runs; ++i) {
        for (size_t k = 0; k < programs.size(); ++k) {
            const fs::path home = base / ("home" + std::to_string(i) + "-" + std::to_string(k));
            const Start a = oneStart(s, programs[k], home);
            const Start b = oneStart(s, programs[k], home);
            if (a.mapped > 0)
                series[k].fresh.push_back(a.mapped);
            if (b.mapped > 0)
                series[k].second.push_back(b.mapped);
            if (a.cpu > 0)
                series[k].freshCpu.push_back(a.cpu);
            if (b.cpu > 0)
                series[k].secondCpu.push_back(b.cpu);
            complete = complete && a.mapped > 0 && b.mapped > 0;
            std::printf("run %d %c: fresh home %.3f s (painted %.3f s, CPU to paint %.3f s), second start %.3f s "
                        "(painted %.3f s, CPU to paint %.3f s) (load %s)\n",
                        i + 1, char('A' + k), a.mapped, a.paint, a.cpu, b.mapped, b.paint, b.cpu,
                        loadAverage().c_str());
            std::fflush(stdout);
        }
    }
    for (size_t k = 0; k < programs.size(); ++k)
        for (auto [name, v] : {std::pair{"fresh home", &series[k].fresh}, std::pair{"second start", &series[k].second},
                               std::pair{"fresh CPU", &series[k].freshCpu},
                               std::pair{"second CPU", &series[k].secondCpu}}) {
            const Figures f = figures(*v);
            std::printf("%c %-12s median %.3f s  min %.3f s  max %.3f s  (%zu runs)\n", char('A' + k), name, f.median,
                        f.min, f.max, v->size());
        }
    if (programs.size() == 2) {
        const auto ratio = [](const std::vector<double>& a, const std::vector<double>& b) {
            const double mb = figures(b).median;
            return mb > 0 ? figures(a).median / mb : 0.0;
        };
        std::printf("A/B medians: fresh home %.2f, second start %.2f, fresh CPU to paint %.2f, second CPU to paint "
                    "%.2f\n",
                    ratio(series[0].fresh, series[1].fresh), ratio(series[0].second, series[1].second),
                    ratio(series[0].freshCpu, series[1].freshCpu), ratio(series[0].secondCpu, series[1].secondCpu));
    }
    std::printf("load average %s\n", loadAverage().c_str());
    fs::remove_all(base);
    xcb_disconnect(s.c);
    stop(wm);
    stop(xvfb);
    return complete ? 0 : 1;
}
