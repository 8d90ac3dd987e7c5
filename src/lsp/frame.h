// lsp/frame.h: the framing of the language server's messages. Each message
// is a header and a body: header lines "Name: value" each ended by CR LF,
// an empty line (CR LF) after them, then the body of exactly the bytes that
// "Content-Length" gives, JSON text in UTF-8. Other header fields
// ("Content-Type") are read and passed over.
#ifndef MOLK_LSP_FRAME_H_
#define MOLK_LSP_FRAME_H_

#include <cstddef>
#include <string>

// The most bytes of a header, up to and with its empty line.
constexpr std::size_t FRAME_HEADER_LIMIT = 8 * 1024;
// The most bytes of a body that the server reads (the text of a large
// source file that a client sends fits).
constexpr std::size_t FRAME_BODY_LIMIT = 64 * 1024 * 1024;

enum frame_status {
  FRAME_MESSAGE,     // a whole message: its body is in `body`
  FRAME_MORE,        // the bytes so far are the start of a message
  FRAME_BAD_HEADER,  // a header ended by its empty line that is no header
                     // (no Content-Length, a value that is no number, a
                     // line without ':'): the header is taken out
  FRAME_TOO_LARGE,   // a Content-Length over the limit: the header is
                     // taken out and `skip` is set to the body's length
  FRAME_LOST,        // FRAME_HEADER_LIMIT bytes without the empty line:
                     // the stream cannot be followed any further
};

// The reader's state: the bytes read and not yet taken, and how many of
// the coming bytes belong to a body that is passed over.
struct frame_reader {
  std::string buf;
  std::size_t skip = 0;
  std::size_t body_limit = FRAME_BODY_LIMIT;
};

// Adds bytes read from the stream.
void frame_feed(frame_reader* r, const char* data, std::size_t n);

// Takes the next message out of the bytes fed so far. On FRAME_MESSAGE
// `body` holds it; on any other status `body` is untouched. FRAME_MORE
// leaves the bytes in place for the next call after more are fed.
frame_status frame_next(frame_reader* r, std::string* body);

// The message of `body` with its header, as the server writes it.
std::string frame_of(const std::string& body);

#endif  // MOLK_LSP_FRAME_H_
