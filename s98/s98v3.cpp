#include "s98v3.h"
