#include "instance_lock.h"
