#include "row_writer.h"
