/*
 * Tests the wire layer. A frame is a four-byte big-endian body length followed by a JSON object
 * body written as pure ASCII. recv_msg reads one frame under a size limit and a ReadTimeout. It
 * returns nullopt when the stream ends before a whole frame, throws FrameError on a bad frame, and
 * throws NetError on a time-out. Pair gives both ends of a local socket, so one thread writes on a
 * and reads on b. The file also covers excerpt, which cleans peer text for display, and round_to.
 */
#include "net/protocol.hpp"

#include "net_test_util.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

namespace tv::net {
namespace {

using namespace std::chrono_literals;

// Both ends of a connected stream socket pair, closed on destruction.
struct Pair {
    // An end set to -1 is already closed, and the destructor skips it.
    int a = -1, b = -1;
    Pair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
        a = fds[0];
        b = fds[1];
    }
    ~Pair() {
        if (a >= 0) ::close(a);
        if (b >= 0) ::close(b);
    }
    // Closing the writer lets the reader see end of stream after the bytes already sent. Resetting
    // to -1 stops the destructor closing it a second time.
    void close_writer() {
        ::close(a);
        a = -1;
    }
};

TEST(Frame, HeaderIsBigEndianBodyLength) {
    json m = {{"t", "edit"}, {"x", 1}};
    std::string body = encode_body(m);
    std::string frame = encode_frame(m);
    ASSERT_EQ(frame.size(), 4 + body.size());
    EXPECT_EQ(frame.substr(4), body);
    // 20 is 0x14, so the header is three zero bytes and then 0x14.
    EXPECT_EQ(encode_header(20), std::string("\x00\x00\x00\x14", 4));
    EXPECT_EQ(encode_header(0x01020304), std::string("\x01\x02\x03\x04", 4));
    const unsigned char big[4] = {0xff, 0x00, 0x10, 0x01};
    // The high byte 0xff must come back as 0xff000000 with no sign extension.
    EXPECT_EQ(decode_header(big), 0xff001001u);
}

TEST(Frame, BodyIsAsciiAndValuesComeBackUnchanged) {
    // Non-ASCII text must come out escaped so the body stays below 0x80. The integer must stay an
    // integer, 3.0 must stay a float, and the largest double must survive a round trip.
    json m = {{"t", "chat"}, {"text", "Grüße ☃"}, {"i", 123456789012LL}, {"neg", -7},
              {"f", json::array({0.1, 1e-300, 3.0, -2.5, 179.9, 1.7976931348623157e308})}};
    std::string body = encode_body(m);
    for (char c : body) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << body;
    json back = decode_body(body);
    EXPECT_EQ(back, m);
    EXPECT_TRUE(back["i"].is_number_integer());
    EXPECT_TRUE(back["f"][2].is_number_float());  // 3.0 stays a float
    EXPECT_EQ(back["f"][4].get<double>(), 179.9);
}

TEST(Frame, MalformedFramesAreEndsOrErrorsNeverPartialMessages) {
    struct Case {
        const char* name;
        std::string bytes;
        bool close_after;
        enum { end, error } expect;
    };
    // Each header length matches its body exactly. The nested body is 5 bytes of {"a": plus 200 [
    // plus 200 ] plus }, which makes 406. The trailing-garbage body is 7 bytes of object plus "
    // xx".
    std::string hdr = encode_header(10);
    const Case cases[] = {
        {"two header bytes then close", std::string("\x00\x00", 2), true, Case::end},
        {"half a body then close", hdr + "{\"t\":", true, Case::end},
        {"nothing then close", "", true, Case::end},
        {"empty body", encode_header(0), false, Case::error},
        {"body over the limit", encode_header(1000), false, Case::error},
        {"not JSON", encode_header(5) + "hello", false, Case::error},
        {"JSON but not an object", encode_header(7) + "[1,2,3]", false, Case::error},
        {"invalid UTF-8 in a string", encode_header(10) + "{\"t\":\"\xff\xfe\"}", false, Case::error},
        {"nested too deeply", encode_header(2 * 200 + 6) + "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}",
         false, Case::error},
        {"trailing garbage", encode_header(10) + "{\"t\":1} xx", false, Case::error},
    };
    // Every case reads with a 500-byte limit, so the 1000-byte header is over it. Truncated
    // streams end cleanly and never yield half a message.
    for (const Case& c : cases) {
        Pair p;
        if (!c.bytes.empty()) write_all(p.a, c.bytes);
        if (c.close_after) p.close_writer();
        if (c.expect == Case::end) {
            EXPECT_EQ(recv_msg(p.b, 500, ReadTimeout{1000ms, {}}), std::nullopt) << c.name;
        } else {
            EXPECT_THROW(recv_msg(p.b, 500, ReadTimeout{1000ms, {}}), FrameError) << c.name;
        }
    }
}

// Pads grow by 37 bytes per message, up to 1813. Writing the stream in 1, 3 or 7 byte pieces
// splits headers and bodies across reads.
TEST(Frame, BackToBackMessagesReadInPiecesComeOutWholeAndInOrder) {
    std::string stream;
    std::vector<json> sent;
    for (int i = 0; i < 50; ++i) {
        json m = {{"t", "state"}, {"i", i}, {"pad", std::string(static_cast<std::size_t>(i * 37), 'x')}};
        sent.push_back(m);
        stream += encode_frame(m);
    }
    for (std::size_t piece : {1u, 3u, 7u, 1000u}) {
        Pair p;
        std::thread writer([&] {
            for (std::size_t off = 0; off < stream.size(); off += piece) {
                write_all(p.a, std::string_view(stream).substr(off, piece));
                // For tiny pieces the writer yields now and then, so reads and writes interleave.
                if (piece < 10 && off % 512 == 0) std::this_thread::yield();
            }
        });
        for (const json& want : sent) {
            auto got = recv_msg(p.b, MAX_PEER_FRAME, ReadTimeout{testing::PATIENCE, {}});
            ASSERT_TRUE(got) << piece;
            EXPECT_EQ(*got, want) << piece;
        }
        // Joining only after every message is read keeps stream and p alive for the writer.
        writer.join();
    }
}

TEST(Frame, SilentPeerTimesOutAndClosedPeerDoesNotKillTheWriter) {
    Pair p;
    try {
        // Nothing is written, so the 50 ms wait must end in NetError with the text "timed out".
        recv_msg(p.b, MAX_PEER_FRAME, ReadTimeout{50ms, {}});
        FAIL() << "expected a time-out";
    } catch (const NetError& e) {
        EXPECT_STREQ(e.what(), "timed out");
    }
    // Writing to a peer that has gone must report an error, not raise SIGPIPE.
    ::close(p.b);
    p.b = -1;
    // The send is repeated so that an error reported on any of the writes counts.
    EXPECT_THROW(
        for (int i = 0; i < 100; ++i) send_msg(p.a, json{{"t", "state"}}), NetError);
}

TEST(Frame, DepthCountIgnoresBracketsInsideStrings) {
    // Brackets inside a string, including those after an escaped quote, do not count. The second
    // object nests object, array and array, which is three levels.
    EXPECT_EQ(json_depth(R"({"a":"[[[[{{{{\"[["})"), 1);
    EXPECT_EQ(json_depth(R"({"l":[[1,2],[3]]})"), 3);
    // The second argument caps the count, so ten brackets report 4.
    EXPECT_EQ(json_depth("[[[[[[[[[[", 4), 4);  // stops counting at the limit
}

// What reaches a status line or stderr of a peer's text: at most the limit, cut with "...", and
// only printable ASCII (a terminal escape, a line break or a NUL would reach the screen as such).
TEST(Excerpt, CutToTheLimitWithOnlyPrintableAscii) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> max;  // none: the default limit
        std::string want;
    };
    const Case cases[] = {
        {"empty", "", 10, ""},
        {"short text as it is", "Connection refused", 30, "Connection refused"},
        {"exactly the limit", "abcdefghij", 10, "abcdefghij"},
        {"one over the limit", "abcdefghijk", 10, "abcdefg..."},
        {"twice the limit", std::string(20, 'a'), 10, "aaaaaaa..."},
        {"a hundred times the limit and more", std::string(1001, 'b'), 10, "bbbbbbb..."},
        {"the default limit is a status line's width", std::string(500, 'z'), std::nullopt,
         std::string(117, 'z') + "..."},
        {"the default limit keeps a short line", std::string(120, 'z'), std::nullopt, std::string(120, 'z')},
        {"control characters", "a\x01\n\r\tb\x7f", 20, "a????b?"},
        {"a terminal escape", "\x1b[2J\x1b]0;owned\x07", 20, "?[2J?]0;owned?"},
        {"a NUL inside", std::string("a\0b", 3), 10, "a?b"},
        {"bytes beyond ASCII", "caf\xc3\xa9 \x9b" "31m", 20, "caf?? ?31m"},
        {"cut after replacing", std::string(15, '\x01'), 10, "???????..."},
        {"a limit too small for the whole marker", "abcdef", 2, ".."},
    };
    for (const Case& c : cases) {
        // An empty max picks the one-argument call, which uses the default limit.
        const std::string got = c.max ? excerpt(c.text, *c.max) : excerpt(c.text);
        EXPECT_EQ(got, c.want) << c.name;
    }
}

TEST(Rounding, DecimalPlacesOnTheExactBinaryValue) {
    struct Case {
        double v;
        int decimals;
        double want;
    };
    // Rounding acts on the exact stored double. 2.675 is held just below, so it drops to 2.67, and
    // exact binary ties such as 0.125 go to the even digit.
    const Case cases[] = {
        {2.675, 2, 2.67},   // stored just below 2.675
        {1.005, 2, 1.0},    // stored just below 1.005
        {0.125, 2, 0.12},   // an exact tie goes to even
        {0.375, 2, 0.38},   // an exact tie goes to even
        {-3.14159, 2, -3.14},
        {179.95, 1, 179.9},  // stored just below 179.95
        {12.0, 2, 12.0},
        {1e20, 2, 1e20},
    };
    for (const Case& c : cases) EXPECT_EQ(round_to(c.v, c.decimals), c.want) << c.v;
}

}  // namespace
}  // namespace tv::net
