#include "settings_path.h"
