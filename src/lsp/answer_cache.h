// lsp/answer_cache.h: the answers of the latest completions, by the
// beginning asked, kept while the database's files stay as they were.
// Typing, deleting and typing again asks the same beginnings, and the
// molk child of each takes milliseconds on a large set of parts; an
// answer is only kept while the files of the database (the set file, its
// text, its names index and each part's FS table, or the single
// database's tables) have the inodes, sizes and times of change they had
// when the answer was made.
#ifndef MOLK_LSP_ANSWER_CACHE_H_
#define MOLK_LSP_ANSWER_CACHE_H_

#include <cstddef>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

// The most answers kept.
constexpr std::size_t ANSWER_CACHE_SIZE = 64;

struct answer_cache {
  std::mutex lock;
  std::string signature;  // of the database the answers were made from
  std::list<std::pair<std::string, nlohmann::json>> recent;  // newest first
};

// What the files of the database `base` are now (db_signature of two
// moments is the same only when no file was changed, replaced, added or
// taken away); empty when `base` is empty or none of its files is there.
std::string db_signature(const std::string& base);

// The answer kept for `key` under `signature` into `out`: false when there
// is none. Answers of another signature are dropped.
bool answer_cache_get(answer_cache* c, const std::string& signature,
                      const std::string& key, nlohmann::json* out);

// Keeps `value` for `key` under `signature` (nothing for an empty one),
// the oldest answer dropped beyond ANSWER_CACHE_SIZE.
void answer_cache_put(answer_cache* c, const std::string& signature,
                      const std::string& key, const nlohmann::json& value);

#endif  // MOLK_LSP_ANSWER_CACHE_H_
