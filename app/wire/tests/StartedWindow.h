#pragma once
// The main window with its workspace on a fresh home folder, shown as the program shows it and
// waited for until the start-up has completed; closed at the end with "No" to the save question.
#include "app/AccountKeyStore.h"
#include "app/Form1_f.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/tests/TestSupport.h"
#include "app/wire/Workspace.h"

#include <QSize>
#include <functional>

struct TStartedWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form{state, module, messages, keys, TStartArgs{home.path(), {}}};
    TWorkspace ws;
    bool started = false;

    // What a test puts into the home folder's settings and bases before the workspace reads them.
    using Prepare = std::function<void(TStartedWindow&)>;

    // size: the window's size before it is shown (none: as the window makes itself).
    explicit TStartedWindow(QSize size = {}, const Prepare& prepare = {})
        : ws{prepared(prepare), messages, shell}
    {
        if (size.isValid())
            form.resize(size);
        form.show();
        started = vort::test::waitFor([&] { return state.StartupDone; });
    }
    ~TStartedWindow()
    {
        messages.answers = {vort::Answer::No};
        form.close();
    }

private:
    // The window the workspace is made on, once the test has prepared its home.
    TForm1& prepared(const Prepare& prepare)
    {
        if (prepare)
            prepare(*this);
        return form;
    }
};
