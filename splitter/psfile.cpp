#include "psfile.h"
