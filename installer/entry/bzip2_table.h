// bzip2's CRC table, filled before the first bzip2 stream is decoded (stub start-up).
#pragma once

void BuildBzip2CrcTable();
