#pragma once

// How large a request head may be, and what the intake makes of the first bytes of a new
// connection: pure functions of the bytes, no I/O.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// A head (request line and header lines) of up to 32 KiB is answered when it leaves room for
// the answer; a larger one, or one with so many headers or cookies that it leaves too little,
// gets 431, or 414 when the request line alone is over the limit. The library builds the head
// of its answer in what the request left of the connection's memory, and closes the
// connection without a word when that is too little.
constexpr std::size_t kMaxHead = 32 * 1024;
constexpr std::size_t kAnswerRoom = 2 * 1024;

// A body announced with at least this many bytes, or with a length not told in advance
// (Transfer-Encoding), is read through a large buffer; smaller ones gain nothing from it.
constexpr std::uint64_t kLargeBody = 64 * 1024;

// What a request head takes of the connection's memory in the library: the head as received,
// a record of 56 bytes (64 once aligned) for every header, query argument and cookie, and a
// copy of the Cookie header, which the library splits into cookies.
struct HeadFootprint {
    std::size_t headBytes = 0;
    std::size_t values = 0;
    std::optional<std::size_t> cookieBytes;

    std::size_t MemoryUse() const;
};

// 431 for a head over the limit or one that leaves too little room for the answer in memory
// of that size, 414 when the request line alone is over the limit; nothing when it is answered.
std::optional<int> RefusalOf(const HeadFootprint& head, std::size_t requestLineBytes, std::size_t memory);

// The length of the head at the start of bytes, through the empty line that ends it; 0 while
// it is incomplete. Blank lines before the request line belong to it: the library skips them.
std::size_t HeadLength(std::string_view bytes);

// The footprint of a head as received, counted the way the library will store it.
HeadFootprint FootprintOf(std::string_view head);

// Whether the head announces a body that is read through a large buffer (kLargeBody).
bool AnnouncesLargeBody(std::string_view head);

// What to do with a new connection, from the bytes it has sent so far (at most kMaxHead + 1
// of them are looked at; seeing them all without the end of a head means it is too large).
struct FirstHead {
    enum class Kind {
        incomplete,  // the head has not ended yet: wait for more
        refused,     // answer status and close; withBody is false for a HEAD request
        answered,    // hand it to the library
    };
    Kind kind = Kind::incomplete;
    int status = 0;
    bool withBody = true;
    HeadFootprint footprint;  // answered: what the head takes of the connection's memory
    bool largeBody = false;   // answered: AnnouncesLargeBody
};

// memory is the most a connection can be given for its head.
FirstHead JudgeFirstHead(std::string_view bytes, std::size_t memory);
