#include "urllink.h"
