#include "RatesFixture.h"
