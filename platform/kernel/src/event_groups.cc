#include "kernel_i.h"
