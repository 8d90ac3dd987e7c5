// builder/reading/ctags_pool.h: ctags children side by side. The files to read
// are dealt into a few shares per job of about as many bytes each; up to N
// children run at a time, each over one share with its own file list on its
// standard input and served by a thread of its own, and every tag goes to
// the result of its file. ctags writes its tags only when a share is done,
// so smaller shares give a progress report something to count, and a job
// whose share went fast takes the next one.
#ifndef MOLK_BUILDER_READING_CTAGS_POOL_H_
#define MOLK_BUILDER_READING_CTAGS_POOL_H_

#include <functional>
#include <string>
#include <vector>

#include "builder/reading/ctags.h"
#include "builder/reading/file_result.h"
#include "builder/sources/languages.h"

namespace molkdb {

// One ctags child over `paths`, as run_ctags runs it.
using ctags_runner = std::function<bool(
    const std::vector<std::string>& paths,
    const std::function<void(const ctags_tag&)>& on_tag, std::string* error)>;

// How many shares `files` files make for `jobs` jobs: a few per job, and
// when there are few files, at least 8 files a share (one share for fewer).
size_t share_count(size_t files, unsigned jobs);

// Which child reads which file: for each of up to `shares` shares the
// indices into `results` of the files it reads, in path order. Only files
// not tagged yet are shared; the largest file goes first to the share with
// the fewest bytes so far.
std::vector<std::vector<size_t>> share_files(
    const std::vector<file_result>& results, size_t shares);

// Reads every file of `results` that is not tagged yet with up to `jobs`
// children at a time and marks it tagged. A file keeps the tags of the
// kinds that `kinds` wants (prototypes too) in a language molkdb reads,
// named by an identifier once unqualified; they are sorted by line (ctags'
// order kept for one line) and their open ends closed (close_open_ends).
// `on_progress(files_done, bodies)` is called on the calling thread now and
// then (bodies: tags that are no prototypes). False, with `error` set, when
// a child fails or gives a tag of a file that its share does not hold (the
// message names it); the message is that of the first failing share,
// whatever the order in which they ended.
bool tag_files(const ctags_runner& run, const kind_selection& kinds,
               unsigned jobs, std::vector<file_result>* results,
               const std::function<void(size_t, size_t)>& on_progress,
               std::string* error);

}  // namespace molkdb

#endif  // MOLK_BUILDER_READING_CTAGS_POOL_H_
