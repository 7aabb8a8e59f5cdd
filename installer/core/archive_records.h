// Kept so that older includes still find the archive library's header of the same name.
#pragma once

#include "archive/archive_records.h"
