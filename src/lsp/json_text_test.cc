// lsp/json_text_test.cc: the hand-written JSON text against nlohmann's
// dump of the same values, for locations at the ends of their numbers'
// ranges and for responses of every kind of id.
#include "lsp/json_text.h"

#include <gtest/gtest.h>

#include <climits>

#include "lsp/session.h"

namespace {

using json = nlohmann::json;

TEST(JsonText, LocationAsDumped) {
  struct {
    const char* uri;
    int line;
    uint32_t start, end;
  } cases[] = {
      {"file:///a.c", 0, 0, 0},
      {"file:///src/%C3%A9t%C3%A9/x-y_z~.c", 12345, 7, 14},
      {"file:///b.c", INT_MAX, UINT32_MAX - 1, UINT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    json range = {{"start", {{"line", c.line}, {"character", c.start}}},
                  {"end", {{"line", c.line}, {"character", c.end}}}};
    json loc = {{"uri", c.uri}, {"range", range}};
    std::string text = "x";
    json_text_location(&text, c.uri, c.line, c.start, c.end);
    EXPECT_EQ(text, "x" + loc.dump());
  }
}

TEST(JsonText, ResultAsDumped) {
  json result = json::array({{{"a", 1}}, nullptr, "t\xff"});
  for (const json& id : {json(0), json(-7), json(LLONG_MAX), json("r1"),
                         json("q\"\\\n\xc3\xa9\xfe"), json(nullptr)}) {
    SCOPED_TRACE(id.dump(-1, ' ', false, json::error_handler_t::replace));
    EXPECT_EQ(json_text_result(id, json_text_of(result)),
              json_text_of(rpc_result(id, result)));
  }
}

}  // namespace
