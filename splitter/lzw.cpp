#include "lzw.h"
