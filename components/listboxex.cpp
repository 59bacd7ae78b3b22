#include "listboxex.h"
