// lsp/frame_test.cc: messages taken from the stream however its bytes
// arrive, and the headers that are refused.
#include "lsp/frame.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameNext, MessagesWhateverTheReadsCutThemInto) {
  // Between them the three frames cover a lower-case header name, a second header that is passed
  // over, and blanks around a length of 0, whose body is the empty string.
  std::string stream = frame_of("{\"a\":1}") +
                       "content-length: 2\r\nContent-Type: x\r\n\r\n[]" +
                       "Content-Length:  0 \r\n\r\n";
  // Step 1 splits every CRLF and body; the last step hands over the whole stream in one feed.
  for (std::size_t step = 1; step <= stream.size(); ++step) {
    SCOPED_TRACE(step);
    frame_reader r;
    std::vector<std::string> got;
    for (std::size_t at = 0; at < stream.size(); at += step) {
      frame_feed(&r, stream.data() + at, std::min(step, stream.size() - at));
      std::string body;
      frame_status st;
      // One feed can complete several messages, so the reader is drained until it answers
      // something else; at the largest step all three come from a single feed.
      while ((st = frame_next(&r, &body)) == FRAME_MESSAGE) {
        got.push_back(body);
      }
      EXPECT_EQ(st, FRAME_MORE);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"{\"a\":1}", "[]", ""}));
  }
}

TEST(FrameNext, BadHeadersAreTakenOutAndReadingGoesOn) {
  // clang-format off
  const char* headers[] = {
      "Content-Type: x\r\n\r\n",            // no length
      "Content-Length: 1x\r\n\r\n",         // no number
      "Content-Length: -1\r\n\r\n",
      "Content-Length: 1234567890123456789\r\n\r\n",  // 19 digits
      "Content-Length 5\r\n\r\n",           // no colon
      "Content-Length: 1\r\nContent-Length: 1\r\n\r\n",
  };
  // clang-format on
  for (const char* h : headers) {
    SCOPED_TRACE(h);
    frame_reader r;
    // A good frame follows in the same buffer: it is read only if the refused header is consumed
    // up to its blank line and no further.
    std::string in = std::string(h) + frame_of("{}");
    frame_feed(&r, in.data(), in.size());
    std::string body = "untouched";
    EXPECT_EQ(frame_next(&r, &body), FRAME_BAD_HEADER);
    EXPECT_EQ(body, "untouched");
    EXPECT_EQ(frame_next(&r, &body), FRAME_MESSAGE);
    EXPECT_EQ(body, "{}");
  }
}

TEST(FrameNext, BodyOverTheLimitIsPassedOverAsItArrives) {
  frame_reader r;
  r.body_limit = 10;
  // A length of 11 is one over the limit, and the fault is told from the header alone, with 4 body
  // bytes arrived.
  std::string in = "Content-Length: 11\r\n\r\n0123";
  frame_feed(&r, in.data(), in.size());
  std::string body;
  EXPECT_EQ(frame_next(&r, &body), FRAME_TOO_LARGE);
  EXPECT_EQ(frame_next(&r, &body), FRAME_MORE);
  // 4 + 7 = 11 bytes end the refused body, so the next frame starts right behind it.
  std::string rest = "4567890" + frame_of("ok");
  frame_feed(&r, rest.data(), rest.size());
  EXPECT_EQ(frame_next(&r, &body), FRAME_MESSAGE);
  EXPECT_EQ(body, "ok");
  // Exactly at the limit is no fault.
  std::string at_limit = frame_of("0123456789");
  frame_feed(&r, at_limit.data(), at_limit.size());
  EXPECT_EQ(frame_next(&r, &body), FRAME_MESSAGE);
}

TEST(FrameNext, HeaderWithoutEndIsLostAtItsLimit) {
  frame_reader r;
  // One byte short of the limit the reader still waits; the next byte makes it give up.
  std::string in(FRAME_HEADER_LIMIT - 1, 'x');
  frame_feed(&r, in.data(), in.size());
  std::string body;
  EXPECT_EQ(frame_next(&r, &body), FRAME_MORE);
  frame_feed(&r, "x", 1);
  EXPECT_EQ(frame_next(&r, &body), FRAME_LOST);
}

}  // namespace
