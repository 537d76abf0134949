#pragma once
#include "app/HomeFolder.h"

#include <functional>

class TForm1;
class TSingleInstance;
namespace vort {
class IMessageService;
}

// The program on its home: the home is checked, the window and its parts are made and the event
// loop runs until the window closes. A home it cannot use, or a failure while the window is made,
// is said in a box through messages and ends the start with 1; nothing is half-made.
// started (tests) runs once the window is made, before the event loop.
int runProgram(const TStartArgs& start, TSingleInstance& single, vort::IMessageService& messages,
               const QString& storedHome, const std::function<void(TForm1&)>& started = {});
