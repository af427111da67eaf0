#include "platform/script/tests/helpers.h"
