#!/usr/bin/python3
"""Checks that the source tree keeps its floors.

Floors, from the bottom: platform; dbstore; the workbook engine; estimate;
rates and the document writers; parties; stock and schemes; online; app and
updater. A file includes only its own subsystem and lower floors; a wiring
unit includes no other subsystem's wiring unit; widget headers are included
only under a ui/ folder or app/; quoted includes name their folder from the
source root; no two units (a header with its source) include each other, even
by a detour; and a library links only its own subsystem and lower floors, a
core library never a widget one; no header outside app/ holds a pointer to
one of the main window's widgets, nor a needs struct or wiring unit the window, its
tool bar, menus, splitters or side panels. The open document's state has one owner: no
plain field of it anywhere else, a logic class that signals its changes keeps its data
private, and the main window's shared state gains no field. Tests, benchmarks and fuzz
targets may reach any floor.

Usage: check_layers.py [SOURCE_ROOT]   (exit 1 on any finding)
"""
import os
import re
import sys

FLOORS = {
    'platform': 0,
    'dbstore': 1,
    'workbook': 2,
    'estimate': 3,
    'rates': 4, 'sheetdocs': 4,
    'parties': 5,
    'stock': 6, 'schemes': 6,
    'online': 7,
    'app': 8, 'updater': 8,
}
# Code that may include anything below it: tests, benchmarks and fuzz targets.
SKIP_PARTS = {'tests', 'fuzz'}
SKIP_TOP = {'bench', 'build', 'scripts', '.git', '.ci'}
SOURCE_EXT = ('.h', '.hpp', '.cpp')
QT_WIDGET_DIRS = ['/usr/include/x86_64-linux-gnu/qt6/QtWidgets',
                  '/usr/include/x86_64-linux-gnu/qt6/QtPrintSupport',
                  '/usr/include/qt6/QtWidgets', '/usr/include/qt6/QtPrintSupport']
# Libraries of ours whose names do not follow "<folder>_core" / "<folder>_ui".
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]', re.M)


def widget_headers():
    names = set()
    for d in QT_WIDGET_DIRS:
        if os.path.isdir(d):
            names.update(n for n in os.listdir(d) if n.startswith('Q') and '.' not in n)
    if not names:
        sys.exit('check_layers: Qt Widgets headers not found')
    names.discard('QPrinterInfo')
    return names


def top(rel):
    return rel.split('/', 1)[0]


def skipped(rel):
    parts = rel.split('/')
    return parts[0] in SKIP_TOP or parts[0].startswith('build') or any(p in SKIP_PARTS for p in parts[1:])


def in_ui(rel):
    parts = rel.split('/')
    return parts[0] == 'app' or 'ui' in parts[1:-1]


def is_wiring(rel):
    return re.search(r'Wiring\.(h|cpp)$', rel) is not None


def source_files(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel_dir = os.path.relpath(dirpath, root)
        if rel_dir != '.' and (top(rel_dir) in SKIP_TOP or top(rel_dir).startswith('build')):
            dirnames[:] = []
            continue
        for f in filenames:
            rel = os.path.normpath(os.path.join(rel_dir, f))
            yield rel


def resolve(root, rel, target, by_name):
    here = os.path.normpath(os.path.join(os.path.dirname(rel), target))
    if os.path.isfile(os.path.join(root, here)):
        return here
    if os.path.isfile(os.path.join(root, target)):
        return os.path.normpath(target)
    found = by_name.get(os.path.basename(target), [])
    return found[0] if len(found) == 1 else None


def check_includes(root, files, findings):
    by_name = {}
    for f in files:
        if f.endswith(SOURCE_EXT):
            by_name.setdefault(os.path.basename(f), []).append(f)
    widgets = widget_headers()
    for rel in files:
        if not rel.endswith(SOURCE_EXT) or skipped(rel) or top(rel) not in FLOORS:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        for m in INCLUDE_RE.finditer(text):
            kind, target = m.group(1), m.group(2)
            line = text.count('\n', 0, m.start()) + 1
            where = f'{rel}:{line}'
            first = target.split('/')[0]
            if kind == '<':
                name = target.split('/')[-1]
                if (first in ('QtWidgets', 'QtPrintSupport') or name in widgets) and not in_ui(rel):
                    findings.append(f'{where}: widget header <{target}> outside a ui/ folder')
                continue
            dep = resolve(root, rel, target, by_name)
            if dep is None or top(dep) not in FLOORS:
                continue
            if os.path.normpath(target) != dep:
                findings.append(f'{where}: "{target}" does not name its folder from the source root ("{dep}")')
            mine, theirs = top(rel), top(dep)
            if mine != theirs and FLOORS[theirs] >= FLOORS[mine]:
                way = 'up' if FLOORS[theirs] > FLOORS[mine] else 'sideways'
                findings.append(f'{where}: includes "{target}" ({dep}), {way} from {mine} to {theirs}')
            if is_wiring(rel) and is_wiring(dep) and mine != 'app' and mine != theirs:
                findings.append(f'{where}: wiring unit includes another subsystem\'s wiring "{target}"')
            if dep.endswith('.h') and not in_ui(rel) and in_ui(dep) and top(dep) != 'app':
                findings.append(f'{where}: logic includes the frame header "{target}" ({dep})')


# The form designer's names (Edit5, Button2, PageControl1, SomethingClick) belong to widgets; the
# logic layer names things by role. Comments and string literals (captions, SQL, stored keys) may
# still carry them.
DESIGNER_NAME_RE = re.compile(
    r'\b(\w+Click|(?:[A-Z][A-Za-z]*?)?(?:Edit|Button|Box|Label|Panel|Memo|Grid|Group|Control|Bar|Sheet|Picker|'
    r'Timer|Splitter|Image|Display)[0-9]+)\b')
# Designer names the logic layer still carries until they get their role names. The list only
# shrinks: a name no longer used must leave it, and no other name may join.
DESIGNER_NAMES_LEFT = {'ListBox1', 'ListBox2'}
# Designer names the logic layer gave up for role names and that the pattern above does not catch:
# the document's kind and layout boxes (TDocState::kind, layout, kindCaption).
RETIRED_NAME_RE = re.compile(r'\b(ComboBoxShablon|ComboBox3Text|isZadavaridazeduv)\b')
CODE_NOISE_RE = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def check_designer_names(root, files, findings, left=None):
    left = DESIGNER_NAMES_LEFT if left is None else left
    used = set()
    for rel in files:
        if not rel.endswith(SOURCE_EXT) or skipped(rel) or top(rel) not in FLOORS or in_ui(rel):
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        # Blank out comments and literals, keeping the line breaks so lines still count right.
        code = CODE_NOISE_RE.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)
        for m in RETIRED_NAME_RE.finditer(code):
            line = code.count('\n', 0, m.start()) + 1
            findings.append(f'{rel}:{line}: designer name {m.group(1)} outside ui/ and app/; name it by its role')
        for m in DESIGNER_NAME_RE.finditer(code):
            if m.group(1) in left:
                used.add(m.group(1))
                continue
            line = code.count('\n', 0, m.start()) + 1
            findings.append(f'{rel}:{line}: designer name {m.group(1)} outside ui/ and app/; name it by its role')
    for name in sorted(left - used):
        findings.append(f'scripts/check_layers.py: designer name {name} is no longer used; drop it from '
                        'DESIGNER_NAMES_LEFT')


# Document kinds and layouts are enums (DocKind, DocLayout): their stored numbers are read and
# written only where a document, a base or a setting keeps them, never compared in the code.
KIND_NAME = r'(?:kind|layout|docKind|documentKind|docLayout)_?(?:\s*\(\s*\))?'
KIND_NUMBER_RE = re.compile(r'(?<![\w.])(?:[\w.]+(?:\.|->))?' + KIND_NAME + r'\s*(?:==|!=|<=|>=|<|>)\s*-?\d+\b|'
                            r'(?<![\w.])-?\d+\s*(?:==|!=|<=|>=|<|>)\s*(?:[\w.]+(?:\.|->))?' + KIND_NAME + r'(?!\w)')
KIND_SWITCH_RE = re.compile(r'\bswitch\s*\(\s*(?:[\w.]+(?:\.|->))?' + KIND_NAME + r'\s*\)\s*\{')
KIND_STORAGE_EDGE = {'estimate/DocKind.h'}


def check_kind_numbers(root, files, findings):
    for rel in files:
        if not rel.endswith(SOURCE_EXT) or skipped(rel) or top(rel) not in FLOORS or rel in KIND_STORAGE_EDGE:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        code = CODE_NOISE_RE.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)
        hits = [m.start() for m in KIND_NUMBER_RE.finditer(code)]
        for m in KIND_SWITCH_RE.finditer(code):
            depth, i = 1, m.end()
            while i < len(code) and depth:
                depth += {'{': 1, '}': -1}.get(code[i], 0)
                i += 1
            hits += [m.end() + c.start() for c in re.finditer(r'\bcase\s+-?\d+\s*:', code[m.end():i])]
        for pos in sorted(hits):
            line = code.count('\n', 0, pos) + 1
            findings.append(f'{rel}:{line}: compares a document kind or layout with a number; use DocKind or DocLayout')


def cmake_commands(text, name):
    text = re.sub(r'#[^\n]*', '', text)
    for m in re.finditer(r'\b' + name + r'\s*\(([^)]*)\)', text, re.I):
        yield m.group(1).split()


def check_links(root, files, findings):
    owner = {}   # library -> folder of its CMakeLists
    links = []   # (folder, library, [linked])
    for rel in files:
        if os.path.basename(rel) != 'CMakeLists.txt':
            continue
        folder = os.path.dirname(rel)
        if folder in ('', '.') or top(folder) not in FLOORS or skipped(rel):
            continue
        with open(os.path.join(root, rel), encoding='utf-8') as fh:
            text = fh.read()
        for args in cmake_commands(text, 'add_library'):
            if args and 'INTERFACE' not in args and 'ALIAS' not in args:
                owner[args[0]] = folder
        for args in cmake_commands(text, 'target_link_libraries'):
            if args:
                links.append((folder, args[0], [a for a in args[1:] if a not in ('PUBLIC', 'PRIVATE', 'INTERFACE')]))
    for folder, lib, deps in links:
        if lib not in owner or 'test' in lib:
            continue   # a test, its support or an executable
        mine = top(owner[lib])
        core = not lib.endswith('_ui') and mine != 'app'
        for dep in deps:
            if core and dep == 'Qt6::Widgets' or core and dep == 'Qt6::PrintSupport':
                findings.append(f'{folder}/CMakeLists.txt: core library {lib} links {dep}')
            if dep not in owner:
                continue
            theirs = top(owner[dep])
            if mine != theirs and FLOORS[theirs] >= FLOORS[mine]:
                findings.append(f'{folder}/CMakeLists.txt: {lib} ({mine}) links {dep} ({theirs})')
            if core and dep.endswith('_ui'):
                findings.append(f'{folder}/CMakeLists.txt: core library {lib} links the widget library {dep}')


def check_cycles(root, files, findings):
    """A unit is a header with its source; no two units may include each other, even by a detour."""
    by_name = {}
    for f in files:
        if f.endswith(SOURCE_EXT):
            by_name.setdefault(os.path.basename(f), []).append(f)
    unit = lambda f: os.path.splitext(f)[0]
    graph = {}
    for rel in files:
        if not rel.endswith(SOURCE_EXT) or skipped(rel) or top(rel) not in FLOORS:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        edges = graph.setdefault(unit(rel), set())
        for m in INCLUDE_RE.finditer(text):
            if m.group(1) != '"':
                continue
            dep = resolve(root, rel, m.group(2), by_name)
            if dep and not skipped(dep) and top(dep) in FLOORS and unit(dep) != unit(rel):
                edges.add(unit(dep))
    # Tarjan's strongly connected components, without recursion.
    index, low, on, stack, order = {}, {}, set(), [], [0]
    for start in graph:
        if start in index:
            continue
        work = [(start, iter(sorted(graph.get(start, ()))))]
        index[start] = low[start] = order[0]; order[0] += 1
        stack.append(start); on.add(start)
        while work:
            v, it = work[-1]
            nxt = next(it, None)
            if nxt is not None:
                if nxt not in index:
                    index[nxt] = low[nxt] = order[0]; order[0] += 1
                    stack.append(nxt); on.add(nxt)
                    work.append((nxt, iter(sorted(graph.get(nxt, ())))))
                elif nxt in on:
                    low[v] = min(low[v], index[nxt])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop(); on.discard(w); comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    findings.append('include cycle between units: ' + ', '.join(sorted(comp)))


def check_materials_tab(root, files, findings):
    """Stock reaches the rates panel only through the materials tab's view (estimate/materials/ui):
    no stock source includes a rates header."""
    for rel in files:
        if top(rel) != 'stock' or skipped(rel):
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            for n, line in enumerate(fh, 1):
                m = re.match(r'\s*#\s*include\s+"(rates/[^"]+)"', line)
                if m:
                    findings.append(f'{rel}:{n}: stock drives the rates panel ({m.group(1)}); '
                                    'use the materials tab\'s view')


# The main window's widgets: its own members, and the header controls the workspace holds for it.
WINDOW_WIDGET_SOURCES = {'app/Form1_f.h': None, 'app/wire/Workspace.h': 'private:'}
# A member or variable that reaches a widget: a pointer (also "* const"), a reference or a guarded
# pointer (QPointer<...>), after any storage or const words.
STATEMENT_RE = re.compile(r'^\s*(?:(?:static|inline|mutable|const|constexpr)\s+)*'
                          r'(?:(?:QPointer|QScopedPointer)\s*<\s*(?:const\s+)?(Q\w+)\s*>|(Q\w+)\s*(?:const\s*)?[*&])')
DECLARED_RE = re.compile(r'(?:[*&>]|\bconst)\s*(\w+)\s*(?=[=,]|$)')
BRACE_INIT_RE = re.compile(r'(\w)\s*\{([^{};]*)\}')


def window_widget_names(root, widgets):
    names = set()
    for rel, stop in WINDOW_WIDGET_SOURCES.items():
        path = os.path.join(root, rel)
        if not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        if stop and stop in text:
            text = text[:text.index(stop)]
        names.update(name for _, name, _ in widget_pointers(text, widgets))
    return names


def widget_pointers(text, widgets):
    """(line, name, type) of each widget a statement declares, skipping functions."""
    text = re.sub(r'//[^\n]*', '', text)
    text = BRACE_INIT_RE.sub(lambda m: m.group(1) + ' =' + re.sub(r'[^\n]', ' ', m.group(2)) + '  ', text)
    pos = 0
    for stmt in text.split(';'):
        tail = re.split(r'[{}]|\b(?:public|private|protected)\b[^:]*:', stmt)[-1]
        start = pos + len(stmt) - len(tail)
        m = STATEMENT_RE.match(tail)
        kind = m and (m.group(1) or m.group(2))
        if kind in widgets:
            for n in DECLARED_RE.finditer(tail, m.end() - 1):
                if n.group(1) != 'const':
                    yield text.count('\n', 0, start + n.start(1)) + 1, n.group(1), kind
        pos += len(stmt) + 1


def check_window_widgets(root, files, findings):
    """No header outside app/ holds a pointer to one of the main window's widgets: the parts reach
    the window through its typed face. A frame's own widget of the same name (made by its unit) is
    not the window's."""
    widgets = widget_headers()
    names = window_widget_names(root, widgets)
    for rel in files:
        if not rel.endswith('.h') or skipped(rel) or top(rel) not in FLOORS or top(rel) == 'app':
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        held = [(line, name) for line, name, _ in widget_pointers(text, widgets) if name in names]
        if not held:
            continue
        source = os.path.join(root, rel[:-2] + '.cpp')
        made = ''
        if os.path.isfile(source):
            with open(source, encoding='utf-8', errors='replace') as fh:
                made = fh.read()
        for line, name in held:
            # Made here: assigned from new or a maker, or named for its object name.
            if not re.search(r'(?<![\w.>])' + name + r'\s*=\s*(new\b|\w+\()|"' + name + '"', made):
                findings.append(f"{rel}:{line}: holds a pointer to the main window's widget {name}")


# The window's containers that a part might be handed: the window itself, its tool bar, menus,
# splitters, side panels and status bar. Role names as the parts would call them.
WINDOW_PLACE_TYPES = {'QMainWindow', 'QWidget', 'QFrame', 'QToolBar', 'QMenuBar', 'QMenu', 'QSplitter',
                      'QStatusBar', 'QDockWidget', 'QScrollArea'}
# A part holds one of these only when its unit makes it: the window has one of each, whatever
# name a needs struct gives it.
WINDOW_ONLY_TYPES = {'QMainWindow', 'QToolBar', 'QMenuBar', 'QStatusBar'}
WINDOW_PLACE_NAME_RE = re.compile(
    r'^(?:(?:main|doc(?:ument)?|host)?_?window|\w*tool_?bar\w*|\w*menu(?:_?bar)?\w*|\w*splitter\w*|'
    r'(?:left|right|side|doc\w*|ras\w*)_?panel|panel_?(?:left|right|doc\w*|ras\w*)|status_?bar|find_?above)_?$',
    re.I)


def check_window_places(root, files, findings):
    """No needs struct, context or wiring unit from the estimate's floor up (app/ aside) holds the
    main window, its tool bar, a menu, a splitter, a side panel or the status bar as a widget
    pointer: the parts reach them through the window's typed face. A part's own container (made
    by its unit) is its own."""
    widgets = widget_headers()
    for rel in files:
        if not rel.endswith('.h') or skipped(rel) or top(rel) not in FLOORS:
            continue
        if top(rel) in ('app', 'updater') or FLOORS[top(rel)] < FLOORS['estimate']:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            text = fh.read()
        held = []
        for line, name, kind in widget_pointers(text, widgets):
            if kind in WINDOW_ONLY_TYPES or (kind in WINDOW_PLACE_TYPES and WINDOW_PLACE_NAME_RE.match(name)):
                held.append((line, name))
        if not held:
            continue
        # A unit may make its widgets in more than one source beside it.
        folder = os.path.dirname(os.path.join(root, rel))
        made = ''
        for n in sorted(os.listdir(folder)):
            if n.endswith('.cpp'):
                with open(os.path.join(folder, n), encoding='utf-8', errors='replace') as fh:
                    made += fh.read()
        for line, name in held:
            if not re.search(r'(?<![\w.>])' + name + r'\s*=\s*(new\b|\w+\()|"' + name + '"', made):
                findings.append(f"{rel}:{line}: holds the main window's {name} as a widget pointer "
                                f"instead of reaching it through the window's face")


# The settings store: only its own unit names its file or opens it; everything else is handed
# the program's one store (TAppSettings).
SETTINGS_UNIT = ('dbstore/IniFile.h', 'dbstore/IniFile.cpp', 'dbstore/Settings.h', 'dbstore/Settings.cpp')
SETTINGS_FILE_RE = re.compile(r'IniFile\.db')
SETTINGS_OPEN_RE = re.compile(r'\bTSQLiteIniFile\s*(?:\w+\s*)?[({]|<\s*TSQLiteIniFile\s*>\s*\(|'
                              r'\bnew\s+TSQLiteIniFile\b|\bTSQLiteIniFile::rebuildFrom\b')
CODE_COMMENT_RE = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
ADJACENT_LITERALS_RE = re.compile(r'(?<!\\)"\s*(?:u8|[uUL])?"')


def check_settings_store(root, files, findings):
    for rel in files:
        if not rel.endswith(SOURCE_EXT) or skipped(rel) or rel in SETTINGS_UNIT:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            code = CODE_COMMENT_RE.sub('', fh.read())
        # Adjacent literals are one string to the compiler: "Ini" "File.db" names the file too.
        code = ADJACENT_LITERALS_RE.sub('', code)
        if SETTINGS_FILE_RE.search(code):
            findings.append(f'{rel}: names the settings file (ask TAppSettings for it)')
        if SETTINGS_OPEN_RE.search(code):
            findings.append(f'{rel}: opens the settings store itself (take the program\'s TAppSettings)')


# Libraries a program that only reads and writes workbooks links: neither they nor anything they
# link or include needs Qt Gui, so such a program loads no graphics libraries.
GUI_FREE_LIBS = ('workbook_core',)
GUI_LINKS = ('Qt6::Gui', 'Qt6::Widgets', 'Qt6::PrintSupport')
QT_GUI_DIRS = ['/usr/include/x86_64-linux-gnu/qt6/QtGui', '/usr/include/qt6/QtGui']


def check_gui_free(root, files, findings):
    gui = set(widget_headers())
    for d in QT_GUI_DIRS:
        if os.path.isdir(d):
            gui.update(n for n in os.listdir(d) if n.startswith('Q') and '.' not in n)
    sources, links = {}, {}
    for rel in files:
        if os.path.basename(rel) != 'CMakeLists.txt' or skipped(rel):
            continue
        folder = os.path.dirname(rel)
        with open(os.path.join(root, rel), encoding='utf-8') as fh:
            text = fh.read()
        for args in cmake_commands(text, 'add_library'):
            if args:
                sources[args[0]] = [os.path.normpath(os.path.join(folder, a)) for a in args[1:] if a.endswith(SOURCE_EXT)]
        for args in cmake_commands(text, 'target_link_libraries'):
            if args:
                links.setdefault(args[0], []).extend(a for a in args[1:] if a not in ('PUBLIC', 'PRIVATE', 'INTERFACE'))
    for lib in GUI_FREE_LIBS:
        libs, todo, units = set(), [lib], []
        while todo:
            cur = todo.pop()
            if cur in libs:
                continue
            libs.add(cur)
            for dep in links.get(cur, []):
                if dep in GUI_LINKS:
                    findings.append(f'{lib} must need no Qt Gui: {cur} links {dep}')
                elif dep in links or dep in sources:
                    todo.append(dep)
            for src in sources.get(cur, []):
                units += [src, os.path.splitext(src)[0] + '.h']
        seen = set()
        while units:
            rel = units.pop()
            if rel in seen or not os.path.isfile(os.path.join(root, rel)):
                continue
            seen.add(rel)
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
                text = CODE_COMMENT_RE.sub('', fh.read())
            for m in INCLUDE_RE.finditer(text):
                kind, target = m.group(1), m.group(2)
                if kind == '<' and (target in gui or target.startswith(('QtGui/', 'QtWidgets/'))):
                    findings.append(f'{rel}: {lib} must need no Qt Gui: includes <{target}>')
                elif kind == '"':
                    units.append(os.path.normpath(target))
# Settings are read and written by their declared keys (dbstore/SettingKeys.h) through the store
# the program hands in: the raw store's calls and the store behind TAppSettings stay inside the
# settings unit, and only the program's start-up, the updater and dbstore look a store up by folder.
RAW_SETTINGS_CALL_RE = re.compile(r'(?<![\w:])(?:ReadString|ReadInteger|ReadBool|ReadFloat|WriteString|WriteInteger|'
                                  r'WriteBool|WriteFloat|ValueExists|DeleteKey)\s*\(')
RAW_SETTINGS_STORE_RE = re.compile(r'\bTSQLiteIniFile\s*(?:[&*]|::Batch\b)|'
                                   r'(?:\bsettingsOf\s*\([^;]*?\)|\bTAppSettings::\w+\s*\([^;]*?\)|'
                                   r'\b\w*(?:[Ss]ettings|[Ss]tore|[Ii]ni)\w*)\s*(?:->|\.)\s*store\s*\(\s*\)')
SETTINGS_LOOKUP_RE = re.compile(r'(?<!<TAppSettings> )\bTAppSettings::of(?:File)?\s*\(')
SETTINGS_LOOKUP_FLOORS = ('app', 'updater')
# A setting's key and default are declared once, in the catalogue; elsewhere a key type is only
# named (a parameter, a pointer, a forward declaration), never given a section and key.
SETTINGS_CATALOGUE = 'dbstore/SettingKeys.h'
KEY_TYPES = r'(?:TTextKey|TNumberKey|TSwitchKey|TRealKey|TKeyFamily)'
KEY_DECLARED_RE = re.compile(r'\b' + KEY_TYPES + r'\b(?:\s*(?:,[^>;]*)?>)?(?!\s*[&*])\s*(?:\w+\s*)?(?:\[[^]]*\]\s*)?=?\s*[{(]\s*[{"]')
CATALOGUE_KEY_RE = re.compile(r'\b(' + KEY_TYPES + r')\s+(\w+)\s*\{\s*"([^"]*)"\s*(?:,\s*"([^"]*)"\s*)?(?:,\s*([^}]*?))?\s*\}')
STRING_LITERAL_RE = re.compile(r'"(?:[^"\\\n]|\\.)*"')


# Look-ups by folder still hidden behind a helper until the callers get the store handed in: the
# fallback of settingsOf() for a state made without its settings (most parts' tests make one).
SETTINGS_LOOKUPS_LEFT = {'dbstore/Settings.cpp'}


def check_settings_keys(root, files, findings, lookups_left=None):
    lookups_left = SETTINGS_LOOKUPS_LEFT if lookups_left is None else lookups_left
    looked_up = set()
    for rel in files:
        if not rel.endswith(SOURCE_EXT) or skipped(rel) or top(rel) not in FLOORS:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            raw = CODE_COMMENT_RE.sub('', fh.read())
        if rel == SETTINGS_CATALOGUE:
            check_catalogue(rel, raw, findings)
        elif rel not in SETTINGS_UNIT:
            for m in KEY_DECLARED_RE.finditer(raw):
                n = raw.count('\n', 0, m.start()) + 1
                findings.append(f'{rel}:{n}: declares a setting outside {SETTINGS_CATALOGUE}')
        code = STRING_LITERAL_RE.sub('""', raw)
        for n, line in enumerate(code.split('\n'), 1):
            if rel == 'dbstore/Settings.cpp' and SETTINGS_LOOKUP_RE.search(line):
                looked_up.add(rel)
                if rel not in lookups_left:
                    findings.append(f'{rel}:{n}: looks the settings up by folder (take the store handed in)')
            if rel in SETTINGS_UNIT:
                continue
            if RAW_SETTINGS_CALL_RE.search(line):
                findings.append(f'{rel}:{n}: reads or writes a setting by section and key (use its declared key)')
            if RAW_SETTINGS_STORE_RE.search(line):
                findings.append(f'{rel}:{n}: reaches the raw store behind TAppSettings')
            if SETTINGS_LOOKUP_RE.search(line) and rel.split('/')[0] not in SETTINGS_LOOKUP_FLOORS:
                findings.append(f'{rel}:{n}: looks the settings up by folder (take the store handed in)')
    for rel in sorted(lookups_left - looked_up):
        findings.append(f'scripts/check_layers.py: {rel} no longer looks the settings up by folder; drop it '
                        'from SETTINGS_LOOKUPS_LEFT')


def check_catalogue(rel, text, findings):
    """One meaning per stored key: a section and key are declared once."""
    seen = {}
    for m in CATALOGUE_KEY_RE.finditer(text):
        where = (m.group(3), m.group(4))
        n = text.count('\n', 0, m.start()) + 1
        if m.group(4) is None:
            continue   # a family: its keys are named at run time
        if where in seen:
            findings.append(f'{rel}:{n}: {m.group(2)} declares {where[0]}/{where[1]} again ({seen[where]}); '
                            'one stored key, one declaration')
        else:
            seen[where] = m.group(2)


# A needs struct that hands out another part's wiring unit or the output commands is a service
# locator: the unit then reaches anything of that part. It declares what it needs instead (a
# callback, or a narrow interface the workspace implements).
LOCATOR_RE = re.compile(r'std::function\s*<\s*(?:[\w:]+::)?(\w*Wiring|TExportCommands)\s*[*&]\s*\(\s*\)\s*>')


def check_locators(root, files, findings):
    for rel in files:
        if not rel.endswith('.h') or skipped(rel) or top(rel) not in FLOORS or top(rel) == 'app':
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            code = CODE_COMMENT_RE.sub('', fh.read())
        for m in LOCATOR_RE.finditer(code):
            n = code.count('\n', 0, m.start()) + 1
            findings.append(f'{rel}:{n}: hands out {m.group(1)} whole; declare what the unit needs of it')


# The open document has one owner (TOpenDocument): its state lives in private fields behind
# setters that signal each change. A class that signals its changes keeps its data private, so
# nothing changes it unseen; the document's state does not come back as a plain field anywhere;
# and the main window's shared state only shrinks: a field not in the list below needs an owner.
DOCUMENT_FIELDS = ('DocFileName', 'DocBaseName', 'IsDraft', 'DocLoading', 'AutosaveRunning', 'BasesChanged',
                   'TemplateFileName')
# Plain fields of the document's state still waiting for their owner: (header, field).
DOCUMENT_FIELDS_LEFT = {('estimate/DocState.h', 'DocLoading')}
MAIN_STATE_HEADER = 'dbstore/MainState.h'
MAIN_STATE_FIELDS_LEFT = {
    'DocumentsDir', 'CashBasePath', 'LastDir', 'OpenFileName', 'Settings', 'AccountKey', 'Activated', 'StartupDone',
}
CLASS_RE = re.compile(r'\b(class|struct)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{')
ACCESS_RE = re.compile(r'^\s*(public|protected|private)\s*(?:Q_SLOTS|slots)?\s*:', re.M)
NOT_DATA_RE = re.compile(r'^\s*(?:using|friend|static|typedef|enum|template|Q_[A-Z_]+|class|struct|'
                         r'explicit|virtual|operator)\b|^\s*~|^\s*$')


def class_bodies(code):
    """(kind, name, body, line of the opening) of every class or struct; nested ones as well."""
    for m in CLASS_RE.finditer(code):
        depth, i = 1, m.end()
        while i < len(code) and depth:
            depth += {'{': 1, '}': -1}.get(code[i], 0)
            i += 1
        yield m.group(1), m.group(2), code[m.end():i - 1], code.count('\n', 0, m.end()) + 1


def data_members(kind, body, first_line):
    """(name, public, line) of the data members declared at the body's own level."""
    # The body's own level only: function bodies end their statement, initialiser braces stay.
    chars, where, depth, line = [], [], 0, 0
    for ch in body:
        if ch == '\n':
            line += 1
        if ch == '{':
            if depth == 0:
                before = ''.join(chars).rstrip()
                function = re.search(r'(\)|\bconst|\boverride|\bnoexcept|\bfinal)$', before) is not None
                chars.append(';' if function else '=')
                where.append(line)
            depth += 1
            continue
        if ch == '}':
            depth -= 1
            continue
        if depth == 0:
            chars.append(ch)
            where.append(line)
    text = re.sub(r'\bQ_(?:OBJECT|GADGET)\b', lambda m: ' ' * len(m.group(0)), ''.join(chars))
    access = 'public' if kind == 'struct' else 'private'
    pos = 0
    for stmt in text.split(';'):
        start, pos = pos, pos + len(stmt) + 1
        while True:
            a = ACCESS_RE.match(stmt)
            if not a:
                break
            access = a.group(1)
            start += a.end()
            stmt = stmt[a.end():]
        if NOT_DATA_RE.search(stmt) or re.search(r"\boperator\b", stmt):
            continue
        decl = stmt.strip()
        paren, assign = decl.find('('), decl.find('=')
        if paren >= 0 and (assign < 0 or paren < assign):
            continue  # a function
        head = decl[:assign] if assign >= 0 else decl
        names = [n for n in re.findall(r'(\w+)\s*(?:\[[^\]]*\])?\s*(?:,|$)', head.strip()) if n not in ('const', 'mutable')]
        at = start + len(stmt) - len(stmt.lstrip())
        for name in names:
            yield name, access == 'public', first_line + where[min(at, len(where) - 1)]


def check_state_owner(root, files, findings):
    for rel in files:
        if not rel.endswith('.h') or skipped(rel) or top(rel) not in FLOORS:
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
            code = CODE_COMMENT_RE.sub(lambda m: '\n' * m.group(0).count('\n'), fh.read())
        code = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', code)
        for kind, name, body, line in class_bodies(code):
            members = list(data_members(kind, body, line))
            signals = re.search(r'\b(?:Q_SIGNALS|signals)\s*:', body) is not None
            if signals and not in_ui(rel):
                for field, public, n in members:
                    if public:
                        findings.append(f'{rel}:{n}: {name} signals its changes but {field} is public '
                                        f'(changed unseen); keep it private behind a setter')
            for field, public, n in members:
                if field in DOCUMENT_FIELDS and (rel, field) not in DOCUMENT_FIELDS_LEFT:
                    findings.append(f"{rel}:{n}: {field} is a plain field of the open document's state; "
                                    f'ask TOpenDocument for it')
            if rel == MAIN_STATE_HEADER and name == 'TMainState':
                public = {f for f, p, _ in members if p}
                for field, p, n in members:
                    if p and field not in MAIN_STATE_FIELDS_LEFT:
                        findings.append(f'{rel}:{n}: TMainState gains the shared field {field}; '
                                        f'give it an owner (or its own unit) instead')
                for field in sorted(MAIN_STATE_FIELDS_LEFT - public):
                    findings.append(f'{rel}: TMainState no longer holds {field}; drop it from MAIN_STATE_FIELDS_LEFT')


def findings_in(root, designer_names_left=None, settings_lookups_left=None):
    files = list(source_files(root))
    findings = []
    check_includes(root, files, findings)
    check_links(root, files, findings)
    check_cycles(root, files, findings)
    check_designer_names(root, files, findings, designer_names_left)
    check_kind_numbers(root, files, findings)
    check_materials_tab(root, files, findings)
    check_window_widgets(root, files, findings)
    check_window_places(root, files, findings)
    check_settings_store(root, files, findings)
    check_gui_free(root, files, findings)
    check_settings_keys(root, files, findings, settings_lookups_left)
    check_locators(root, files, findings)
    check_state_owner(root, files, findings)
    return findings


def self_test():
    """Plants one fault of each kind in a small tree and expects each to be found."""
    import tempfile
    planted = {
        'platform/Sql.h': '#pragma once\n',
        'estimate/DocGrid.h': '#pragma once\n#include "platform/Sql.h"\n',
        'estimate/Totals.cpp': '#include "rates/RateList.h"\n',                     # up
        'rates/RateList.h': '#pragma once\n#include "sheetdocs/writers/SheetWriter.h"\n',  # sideways
        'sheetdocs/writers/SheetWriter.h': '#pragma once\n#include "estimate/DocGrid.h"\n',
        'stock/ui/StockWiring.h': '#pragma once\n#include "rates/ui/RatesWiring.h"\n',  # wiring
        'rates/ui/RatesWiring.h': '#pragma once\n',
        'parties/Customers.cpp': '#include <QDialog>\n#include "Customers.h"\n',  # widget, bare name
        'parties/Customers.h': '#pragma once\n',
        'estimate/CMakeLists.txt': 'add_library(estimate_core STATIC Totals.cpp)\n'
                                   'target_link_libraries(estimate_core PUBLIC rates_core Qt6::Widgets)\n',
        'rates/CMakeLists.txt': 'add_library(rates_core STATIC RateList.cpp)\n',
        'estimate/Sections.h': '#pragma once\n#include "estimate/Totals.h"\n',              # cycle
        'estimate/Totals.h': '#pragma once\n#include "estimate/Sections.h"\n',
        # designer names in the logic layer; the ui folder, comments and strings may keep them
        'estimate/DocState.h': '#pragma once\nstruct S {\n  double Edit5;\n  int PageControl1;\n  bool DocLoading = false;\n};\n',
        'stock/cash/CashBook.h': '#pragma once\n// Button2 of the window\nstruct C {\n  void ButtonAddClick();\n'
                                 '  const char* k = "Button2 Edit4";\n  int Button2;\n};\n',
        'stock/cash/ui/KassaBook_frame.h': '#pragma once\nstruct F {\n  int Edit7, Button3;\n  void ButtonDelClick();\n};\n',
        'stock/ui/MemoMat.cpp': '#include "rates/RateList.h"\n',  # stock drives the rates panel
        'app/Form1_f.h': 'class TForm1 {\n    QComboBox* ComboBoxZakaz = nullptr;\n};\n',  # window widget held
        'parties/ui/PartyEnv.h': 'struct TPartyEnv {\n    QComboBox* ComboBoxZakaz = nullptr;\n};\n',
        # the window's containers in a part's needs; a part's own tool bar and menu are its own
        'stock/ui/StockPlaces.h': 'struct TStockPlaces {\n    QWidget* window = nullptr;\n    QToolBar* toolBar = nullptr;\n'
                                  '    QSplitter* splitter = nullptr;\n    QWidget* rightPanel = nullptr;\n};\n',
        'online/ui/NewsPlaces.h': 'struct TNewsPlaces {\n    QMainWindow* main = nullptr;\n    QMenu* helpMenu;\n};\n',
        'schemes/ui/LinkFrame.h': 'class TLinkFrame {\n    QToolBar* ToolBar1 = nullptr;\n    QMenu* PopupMenuLink;\n};\n',
        'schemes/ui/LinkFrame.cpp': 'TLinkFrame::TLinkFrame() { ToolBar1 = new QToolBar(this);\n'
                                    '  PopupMenuLink = new QMenu(this); }\n',
        'stock/ui/StockOptions.cpp': '#include "dbstore/IniFile.h"\n'                      # settings store
                                     'bool f(const QString& h) { TSQLiteIniFile ini(h + "/IniFile.db");\n'
                                     '  return ini.ReadBool("View", "Box", false); }\n',
        'dbstore/IniFile.h': '#pragma once\n',
        'dbstore/Settings.cpp': '#include "dbstore/IniFile.h"\nTSQLiteIniFile s("IniFile.db");\n'
                                'std::shared_ptr<TAppSettings> TAppSettings::of(const QString& homeDir) { return x; }\n'
                                'std::shared_ptr<TAppSettings> settingsOf(const TMainState& state) {\n'
                                '    return state.Settings ? state.Settings : TAppSettings::of(state.HomeDir);\n}\n',
        'dbstore/restore/Restore.cpp': 'auto s = TAppSettings::of(home);\n',
        # window widgets held as a guarded pointer, a reference or a constant pointer
        'parties/ui/PartyHolds.h': 'struct A {\n    QPointer<QComboBox> ComboBoxZakaz;\n};\nstruct B {\n'
                                   '    QComboBox& ComboBoxZakaz;\n};\nstruct C {\n    QComboBox* const ComboBoxZakaz = nullptr;\n'
                                   '    QComboBox* ComboBoxZakaz{nullptr};\n    QComboBox* ComboBoxZakaz() const;\n};\n',
        # the window's places under any name, however held
        'online/ui/NewsHold.h': 'struct N {\n    QToolBar* strip = nullptr;\n    QPointer<QMainWindow> owner;\n'
                                '    QWidget& window;\n    QSplitter* const splitter;\n    QStatusBar* line{};\n'
                                '    QToolBar* bar() const;\n};\n',
        # designer names of every widget kind; those still waiting for their role names pass
        'estimate/DocKind.h': 'struct K {\n  int ComboBox5;\n  QString ListBox7;\n  bool RadioButton9 = false;\n'
                              '  int ComboBox3;\n  int comboBox;\n  int ComboBoxShablon;\n'
                              '  bool isZadavaridazeduv() const;\n  const char* key = "ComboBoxShablon";\n};\n',
        # keys declared outside the catalogue; a key type named as a parameter or pointer is fine
        'stock/StockKeys.h': 'inline constexpr TSwitchKey shopShown{"View", "Shop", true};\n'
                             'void f(const TSwitchKey& k);\nstruct TTextKey;\n'
                             'auto v = s.get(TTextKey{"View", "Other"});\nconst TNumberKey* p = &setting::x;\n'
                             'static const std::array<TTextKey, 1> keys{{{"Param", "Y"}}};\n',
        'dbstore/SettingKeys.h': 'inline constexpr TTextKey lastNewsDate{"View", "LastInfo", "14.09.2018"};\n'
                                 'inline constexpr TTextKey lastNewsCaption{"View", "LastInfo", ""};\n'
                                 'inline constexpr TKeyFamily viewOptions{"View"};\n'
                                 'inline constexpr TSwitchKey newsShown{"View", "ViewInfo", true};\n',
        # a needs struct handing out other parts' wiring units and the output commands
        'parties/journal/ui/JournalEnv.h': 'struct E {\n  std::function<TContractWiring*()> contract;\n'
                                           '  std::function<TExportCommands&()> out;\n  std::function<QString()> name;\n};\n',
        'app/wire/WireEnv.h': 'struct W {\n  std::function<TContractWiring*()> contract;\n};\n',
        # the settings file's name split into adjacent literals
        'rates/RateFiles.cpp': 'QString f(const QString& h) { return h + QStringLiteral("/Ini" "File.db"); }\n',
        'stock/tests/options_test.cpp': '#include "dbstore/IniFile.h"\nTSQLiteIniFile t("IniFile.db");\n',
        # the workbook library needs Qt Gui through a link below it and through an include
        'workbook/CMakeLists.txt': 'add_library(workbook_core STATIC Workbook.cpp)\n'
                                   'target_link_libraries(workbook_core PUBLIC platform_core Qt6::Core)\n',
        'platform/CMakeLists.txt': 'add_library(platform_core STATIC Sql.cpp)\n'
                                   'target_link_libraries(platform_core PUBLIC Qt6::Core Qt6::Gui)\n',
        'workbook/Workbook.cpp': '#include "workbook/Workbook.h"\n',
        'workbook/Workbook.h': '#pragma once\n#include "workbook/CellColour.h"\n// #include <QImage>\n',
        'workbook/CellColour.h': '#pragma once\n#include <QColor>\n',
        # settings by string, the raw store, a look-up by folder; comments and literals may name them
        'rates/ui/RatesOptions.cpp': '// ini.ReadBool("View", k, false) was the old way\n'
                                     'void f(TAppSettings& settings) { settings.store().WriteBool("View", "x", true); }\n'
                                     'bool g(const TMainState& st) {\n'
                                     '  const auto iniStore = TAppSettings::of(st.HomeDir);\n'
                                     '  TSQLiteIniFile& ini = iniStore->store();\n'
                                     '  return ini.ValueExists("View", "x"); }\n'
                                     'const char* t = "ReadString(";\n',
        'app/frames/Views.cpp': 'auto s = TAppSettings::of(home);\nbool b = s->get(setting::theme).isEmpty();\n',
        'updater/Pull.cpp': 'auto s = TAppSettings::ofFile(path);\n',
        'dbstore/Settings.h': 'struct TAppSettings { TSQLiteIniFile& store(); };\n',
        'dbstore/IniFile.cpp': 'void TSQLiteIniFile::WriteBool(const QString& s) { WriteString(s); }\n',
        'estimate/tests/options_test.cpp': 'TSQLiteIniFile ini(p);\nini.WriteBool("View", "x", true);\n'
                                          'TAppSettings::of(home)->store().ReadBool("View", "x", false);\n',
        # kinds and layouts compared with their stored numbers; enums, comments and tests pass
        'sheetdocs/writers/KindRows.cpp': 'bool a = h.kind == 2;\nbool b = doc_.layout() != 0 && 3 == st.kind;\n'
                                          'switch (st.layout) {\ncase 1: { break; }\ndefault: break;\n}\n'
                                          'bool c = st.kind == DocKind::Ks2; // kind == 2\nint d = kindNumber > 0;\n'
                                          'bool e = kind_ < 2 || page.layout == SheetLayout::Wide;\n',
        'sheetdocs/writers/tests/kind_test.cpp': 'EXPECT_TRUE(st.kind == 2);\n',
        # an owner that signals its changes with a field anyone may change unseen; frames may
        # keep their widgets public
        'estimate/EditState.h': 'class TEditState : public QObject {\n    Q_OBJECT\npublic:\n    int row = 1;\n'
                                '    void setRow(int r) { row_ = r; }\n    TEditState& operator=(const TEditState&) = delete;\n'
                                'Q_SIGNALS:\n    void rowChanged(int);\nprivate:\n    int col_ = 0;\n};\n',
        'parties/ui/CardFrame.h': 'class TCardFrame : public QWidget {\n    Q_OBJECT\npublic:\n'
                                  '    QLineEdit* name = nullptr;\nQ_SIGNALS:\n    void changed();\n};\n',
        # the open document's state back as plain fields, in a new struct and in the shared state
        'sheetdocs/writers/ExportState.h': 'struct TExportState {\n    QString DocBaseName;\n'
                                           '    bool AutosaveRunning = false, ready;\n    // bool IsDraft;\n'
                                           '    const char* k = "QString DocFileName;";\n};\n',
        'dbstore/MainState.h': 'struct TMainState {\n    QString HomeDir, DocumentsDir;\n    bool IsDraft = false;\n'
                               '    int CurDocRow{1};\n    TOpenDocument& document() { return document_; }\n'
                               'private:\n    TOpenDocument document_;\n};\n',
    }
    expected = ['up from estimate to rates', 'sideways from rates to sheetdocs', "another subsystem's wiring",
                'widget header <QDialog>', 'does not name its folder', 'estimate_core (estimate) links rates_core',
                'core library estimate_core links Qt6::Widgets', 'include cycle between units',
                'estimate/DocState.h:3: designer name Edit5', 'estimate/DocState.h:4: designer name PageControl1',
                'stock/cash/CashBook.h:4: designer name ButtonAddClick', 'stock/cash/CashBook.h:6: designer name Button2',
                'stock drives the rates panel',
                "PartyEnv.h:2: holds a pointer to the main window's widget ComboBoxZakaz",
                "stock/ui/StockPlaces.h:2: holds the main window's window", "stock/ui/StockPlaces.h:3: holds the main window's toolBar",
                "stock/ui/StockPlaces.h:4: holds the main window's splitter",
                "stock/ui/StockPlaces.h:5: holds the main window's rightPanel",
                "online/ui/NewsPlaces.h:2: holds the main window's main", "online/ui/NewsPlaces.h:3: holds the main window's helpMenu",
                'stock/ui/StockOptions.cpp: names the settings file',
                'stock/ui/StockOptions.cpp: opens the settings store itself',
                'workbook_core must need no Qt Gui: platform_core links Qt6::Gui',
                'workbook/CellColour.h: workbook_core must need no Qt Gui: includes <QColor>',
                'rates/ui/RatesOptions.cpp:2: reads or writes a setting by section and key',
                'rates/ui/RatesOptions.cpp:2: reaches the raw store behind TAppSettings',
                'rates/ui/RatesOptions.cpp:4: looks the settings up by folder',
                'rates/ui/RatesOptions.cpp:5: reaches the raw store behind TAppSettings',
                'rates/ui/RatesOptions.cpp:6: reads or writes a setting by section and key',
                'dbstore/Settings.cpp:5: looks the settings up by folder', 'dbstore/restore/Restore.cpp:1: looks the settings up',
                'Stale.cpp no longer looks the settings up by folder',
                "PartyHolds.h:2: holds a pointer to the main window's widget ComboBoxZakaz",
                "PartyHolds.h:5: holds a pointer to the main window's widget ComboBoxZakaz",
                "PartyHolds.h:8: holds a pointer to the main window's widget ComboBoxZakaz",
                "PartyHolds.h:9: holds a pointer to the main window's widget ComboBoxZakaz",
                "online/ui/NewsHold.h:2: holds the main window's strip", "online/ui/NewsHold.h:3: holds the main window's owner",
                "online/ui/NewsHold.h:4: holds the main window's window", "online/ui/NewsHold.h:5: holds the main window's splitter",
                "online/ui/NewsHold.h:6: holds the main window's line",
                'estimate/DocKind.h:2: designer name ComboBox5', 'estimate/DocKind.h:3: designer name ListBox7',
                'estimate/DocKind.h:4: designer name RadioButton9', 'designer name Edit99 is no longer used',
                'estimate/DocKind.h:7: designer name ComboBoxShablon', 'estimate/DocKind.h:8: designer name isZadavaridazeduv',
                'stock/StockKeys.h:1: declares a setting outside', 'stock/StockKeys.h:4: declares a setting outside',
                'stock/StockKeys.h:6: declares a setting outside',
                'dbstore/SettingKeys.h:2: lastNewsCaption declares View/LastInfo again',
                'rates/RateFiles.cpp: names the settings file',
                'parties/journal/ui/JournalEnv.h:2: hands out TContractWiring', 'JournalEnv.h:3: hands out TExportCommands',
                'KindRows.cpp:1: compares a document kind', 'KindRows.cpp:2: compares a document kind',
                'KindRows.cpp:4: compares a document kind', 'KindRows.cpp:9: compares a document kind',
                'estimate/EditState.h:4: TEditState signals its changes but row is public',
                "sheetdocs/writers/ExportState.h:2: DocBaseName is a plain field of the open document's state",
                "sheetdocs/writers/ExportState.h:3: AutosaveRunning is a plain field of the open document's state",
                "dbstore/MainState.h:3: IsDraft is a plain field of the open document's state",
                'dbstore/MainState.h:3: TMainState gains the shared field IsDraft',
                'dbstore/MainState.h:4: TMainState gains the shared field CurDocRow',
                'dbstore/MainState.h:2: TMainState gains the shared field HomeDir',
                'dbstore/MainState.h: TMainState no longer holds CashBasePath']
    unexpected = ['dbstore/Settings.cpp: ', 'stock/tests/options_test.cpp: ', '<QImage>', 'schemes/ui/LinkFrame.h',
                  'RatesOptions.cpp:1:', 'RatesOptions.cpp:7:', 'app/frames/Views.cpp', 'updater/Pull.cpp',
                  'dbstore/Settings.h', 'dbstore/IniFile.cpp', 'estimate/tests/options_test.cpp',
                  'dbstore/Settings.cpp:3:', 'PartyHolds.h:10:', 'NewsHold.h:7:', 'DocKind.h:5:', 'DocKind.h:6:',
                  'ComboBox3 is no longer used', 'DocKind.h:9:', 'StockKeys.h:2:', 'StockKeys.h:3:', 'StockKeys.h:5:', 'SettingKeys.h:1:',
                  'SettingKeys.h:3:', 'SettingKeys.h:4:', 'JournalEnv.h:4:', 'app/wire/WireEnv.h',
                  'KindRows.cpp:3:', 'KindRows.cpp:5:', 'KindRows.cpp:6:', 'KindRows.cpp:7:', 'KindRows.cpp:8:', 'kind_test.cpp',
                  'DocState.h:5:', 'col_', 'operator',
                  'parties/ui/CardFrame.h', 'ExportState.h:4:', 'ExportState.h:5:', 'ready', 'home_',
                  'shared field DocumentsDir', 'document_', 'no longer holds HomeDir', 'no longer holds DocumentsDir']
    with tempfile.TemporaryDirectory() as root:
        for rel, text in planted.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), 'w') as fh:
                fh.write(text)
        found = '\n'.join(findings_in(root, designer_names_left={'ComboBox3', 'Edit99'},
                                      settings_lookups_left={'dbstore/Stale.cpp'}))
    missed = [e for e in expected if e not in found]
    # Comments, literals and ui/ folders are left alone.
    missed += [f'reported wrongly: {e}' for e in ('CashBook.h:2:', 'CashBook.h:5:', 'KassaBook_frame.h') if e in found]
    for e in missed:
        print(f'check_layers self-test: not reported: {e}')
    wrong = [u for u in unexpected if u in found]
    for u in wrong:
        print(f'check_layers self-test: reported though allowed: {u}')
    print(found)
    return 1 if missed or wrong else 0


def main():
    if sys.argv[1:2] == ['--self-test']:
        return self_test()
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
    findings = findings_in(root)
    for f in findings:
        print(f)
    if findings:
        print(f'check_layers: {len(findings)} finding(s)')
        return 1
    print('check_layers: the floors hold')
    return 0


if __name__ == '__main__':
    sys.exit(main())
