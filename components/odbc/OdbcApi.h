#pragma once

// The ODBC headers, with the Windows types they need on Windows and without
// its min and max macros.
#include "WindowsApi.h"

#include <sql.h>
#include <sqlext.h>
