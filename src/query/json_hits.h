// query/json_hits.h: --json, the object of one hit of a query, written
// where its plain line would be: the query, the item asked for, the name
// in its own case, its kind where the database records one, the DOS file
// name and its host name (through the run's drives), the line, and the
// source line's text when the file can be read through its host name.
#ifndef MOLK_QUERY_JSON_HITS_H_
#define MOLK_QUERY_JSON_HITS_H_

#include <cstdint>

// What a query knows of one hit; the fields it leaves at their defaults
// are not written.
struct json_hit {
  const char* query = "";         // "lookup", "b", "a", "B", "R", "D", ...
  const char* item = nullptr;     // -R, -C, -c: the item asked for
  const char* name_key = "name";  // "caller" (-C), "callee" (-c)
  const char* name = nullptr;
  uint32_t fs_record = 0;      // the name's FS record of the current part
  int64_t record = -1;         // -B: the number of the definition record
  const char* file = nullptr;  // the DOS full name as the list builds it
  int32_t line = -1;
};

// Writes `hit` as one JSON line (output/json_line.h).
void write_json_hit(const json_hit& hit);

// The item of -R, -C, -c as the run compares it: as typed with --case.
const char* json_item_asked();

#endif  // MOLK_QUERY_JSON_HITS_H_
