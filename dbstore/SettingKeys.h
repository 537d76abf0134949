#pragma once
#include "dbstore/Settings.h"

// Every setting the program keeps in its settings store: section, key and the one default. The
// sections and keys are those every installation's store already has; never rename one.
namespace setting {

// ---- program, estimate, rates, sheet documents, updater ----

// ---- parties, stock, schemes, online ----

}  // namespace setting
