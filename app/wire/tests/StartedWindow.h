#pragma once
// The main window with its workspace on a fresh home folder, shown as the program shows it and
// waited for until the start-up has completed; closed at the end with "No" to the save question.
#include "AccountKeyStore.h"
#include "Form1_f.h"
#include "ModuleSQL_m.h"
#include "Services.h"
#include "TestSupport.h"
#include "Workspace.h"

#include <QSize>

struct TStartedWindow {
    vort::test::TempDir home;
    TMainState state;
    TModuleSQL module{home.path()};
    vort::ScriptedMessages messages;
    vort::RecordingShell shell;
    FixedAccountKey keys;
    TForm1 form{state, module, messages, keys, TStartArgs{home.path(), {}}};
    TWorkspace ws{form, messages, shell};
    bool started = false;

    // size: the window's size before it is shown (none: as the window makes itself).
    explicit TStartedWindow(QSize size = {})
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
};
