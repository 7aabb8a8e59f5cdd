// bzip2's CRC and random tables, filled before the first bzip2 stream is decoded (stub
// start-up).
#pragma once

void BuildBzip2Tables();
