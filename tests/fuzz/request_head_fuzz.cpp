// The first bytes of a connection, as the intake judges them before the library sees them: the
// head ends at its first empty line and nowhere before; a head that is handed on is within the
// limit and leaves room for the answer in the memory it is judged against; a refusal is 414 or
// 431 and comes only once the head has ended or is over the limit; only a header can announce
// a large body.
//
// Input: one byte choosing the connection's memory (12, 64 or 512 KiB), then the bytes sent.
#include "fuzz_check.h"
#include "http/head_size_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using velmora::fuzz::Require;

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

void CheckHeadLength(std::string_view bytes)
{
    const std::size_t length = HeadLength(bytes);
    Require(length <= bytes.size(), "a head is no longer than the bytes");
    if (length == 0) {
        return;
    }
    Require(bytes[length - 1] == '\n', "a head ends with a line end");
    Require(HeadLength(bytes.substr(0, length)) == length, "the bytes after a head do not change it");
    Require(HeadLength(bytes.substr(0, length - 1)) == 0, "a head does not end before its empty line");
}

void CheckJudgement(std::string_view bytes, std::size_t memory)
{
    const FirstHead head = JudgeFirstHead(bytes, memory);
    const std::string_view looked = bytes.substr(0, kMaxHead + 1);
    const std::size_t length = HeadLength(looked);
    switch (head.kind) {
    case FirstHead::Kind::incomplete:
        Require(length == 0 && looked.size() <= kMaxHead, "only a head that has not ended is awaited");
        break;
    case FirstHead::Kind::refused:
        Require(head.status == 414 || head.status == 431, "a refusal is 414 or 431");
        Require(length > 0 || looked.size() > kMaxHead, "a refusal waits for the end of the head or the limit");
        break;
    case FirstHead::Kind::answered:
        Require(length > 0 && length <= kMaxHead, "a head handed on has ended within the limit");
        Require(head.footprint.headBytes == length, "the footprint is that of the head");
        Require(head.footprint.MemoryUse() + kAnswerRoom <= memory, "a head handed on leaves room for the answer");
        if (head.largeBody) {
            const std::string lower = LowerCase(looked.substr(0, length));
            Require(lower.find("content-length") != std::string::npos
                        || lower.find("transfer-encoding") != std::string::npos,
                    "only a header announces a large body");
        }
        break;
    }
    const HeadFootprint footprint = FootprintOf(looked);
    Require(footprint.headBytes == looked.size() && footprint.MemoryUse() >= footprint.headBytes,
            "a footprint holds the head");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    constexpr std::size_t kMemories[] = {12 * 1024, 64 * 1024, 512 * 1024};
    const std::size_t memory = kMemories[data[0] % 3];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckHeadLength(bytes);
    CheckJudgement(bytes, memory);
    return 0;
}
