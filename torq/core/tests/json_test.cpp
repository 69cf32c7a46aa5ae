/*
 * Checks JsonWriter's comma placement across nested and empty containers, and json_quote_latin1's
 * escapes and its Latin-1 to UTF-8 conversion.
 */
#include "torq/core/json.h"

#include <gtest/gtest.h>

namespace torq {
namespace {

TEST(Json, NestedContainersGetCommasOnlyBetweenElements) {
  JsonWriter w;
  w.begin_object();
  w.field("kind", "CARM").key("records").begin_array();
  w.begin_object().field("length", 3).end_object();
  w.begin_object().field("ok", true).field("x", 0.5).end_object();
  w.end_array().key("empty").begin_array().end_array();
  w.end_object();
  EXPECT_EQ(w.str(), R"({"kind":"CARM","records":[{"length":3},{"ok":true,"x":0.5}],"empty":[]})");
}

TEST(Json, BytesAboveAsciiAreLatin1AndControlsAreEscaped) {
  EXPECT_EQ(json_quote_latin1("a\"b\\"), R"("a\"b\\")");
  EXPECT_EQ(json_quote_latin1("\xE9"), "\"\xC3\xA9\"");
  EXPECT_EQ(json_quote_latin1("\xFF\x80"), "\"\xC3\xBF\xC2\x80\"");
  EXPECT_EQ(json_quote_latin1(std::string_view("\x01\r\n\0", 4)), R"("\u0001\r\n\u0000")");
}

}  // namespace
}  // namespace torq
