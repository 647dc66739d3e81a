#pragma once
// The byte layouts of the old data-access streams: data changes and read results (group header, item headers
// with or without time stamp, values) and write completions. Little-endian, 32-bit sizes and offsets, as the
// client reads them. No platform headers: VARIANT contents come in already taken apart.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "opcserver/core/OpcEngineError.h"

namespace opcserver {

constexpr std::uint32_t kGroupHeaderSize = 20;
constexpr std::uint32_t kItemHeaderSize = 12;
constexpr std::uint32_t kItemHeaderWithTimeSize = 20;
constexpr std::uint32_t kStreamVariantSize = 16;
constexpr std::uint32_t kStreamArrayDescriptorSize = 24;
constexpr std::uint32_t kWriteGroupHeaderSize = 16;
constexpr std::uint32_t kWriteItemHeaderSize = 8;

constexpr std::uint16_t kStreamVtBstr = 8;
constexpr std::uint16_t kStreamVtArray = 0x2000;
constexpr std::uint16_t kStreamVtTypeMask = 0x0FFF;

// A size or offset of a stream that does not fit its 32 bits; the delivery is dropped, never cut short.
class EStreamTooLarge : public std::length_error {
public:
    EStreamTooLarge() : std::length_error("stream too large") {}
};

std::uint32_t CheckedStreamAdd(std::uint32_t a, std::uint32_t b);
std::uint32_t CheckedStreamMul(std::uint32_t a, std::uint32_t b);

// Where a stream's bytes live. Reserve keeps the content, may move it, and raises std::bad_alloc when the block
// cannot grow; the pointer it gives stays valid until the next Reserve.
class IStreamBlock {
public:
    virtual ~IStreamBlock() = default;
    virtual std::uint8_t* Reserve(std::uint32_t size) = 0;
};

// UTF-16 text without its terminator; Chars may be null when Length is 0 (a null BSTR is an empty string).
struct TStreamText {
    const void* Chars = nullptr;
    std::uint32_t Length = 0;
};

// The SAFEARRAY descriptor as held in memory (first bound only) and what follows it in the stream.
struct TStreamArray {
    bool Present = false;  // false for a VT_ARRAY value without an array: a descriptor of zeros, no elements
    std::uint16_t Dims = 0;
    std::uint16_t Features = 0;
    std::uint32_t ElementSize = 0;
    std::uint32_t Locks = 0;
    std::uint32_t Count = 0;
    std::int32_t LowBound = 0;
    const void* Data = nullptr;        // Count x ElementSize bytes, for elements other than strings
    std::vector<TStreamText> Strings;  // one per element, low to high bound, for a string array
};

// One value as the stream carries it: the VARIANT's 16 bytes, then its string or its array.
struct TStreamValue {
    std::uint8_t Variant[kStreamVariantSize] = {};
    TStreamText String;  // used when the VARTYPE is exactly VT_BSTR
    TStreamArray Array;  // used when the VT_ARRAY flag is set

    std::uint16_t VarType() const { return static_cast<std::uint16_t>(Variant[0] | (Variant[1] << 8)); }
};

// A data-change or read-result stream: group header, Count item headers, then the values appended in item order.
class TDataChangeStream {
public:
    virtual ~TDataChangeStream() = default;
    TDataChangeStream(const TDataChangeStream&) = delete;
    TDataChangeStream& operator=(const TDataChangeStream&) = delete;

    virtual bool HasTimestamps() const = 0;
    virtual std::uint32_t ItemHeaderSize() const = 0;
    virtual void SetItemTimestamp(std::uint32_t index, std::uint64_t fileTime);

    std::uint32_t Position() const { return position_; }
    std::uint32_t Count() const { return count_; }

    // dwSize and hrStatus are written by Finish, when the length is known.
    void SetGroupHeader(std::uint32_t clientGroup, std::uint32_t transactionId);
    void SetItemHeader(std::uint32_t index, std::uint32_t clientHandle, std::uint32_t valueOffset,
                       std::uint16_t quality);
    // A value that cannot be carried (std::invalid_argument, EStreamTooLarge) leaves the stream as it was.
    void WriteVariant(const TStreamValue& value);
    void WriteWideString(const TStreamText& text);
    void Finish(THResult status);

protected:
    TDataChangeStream(IStreamBlock& block, std::uint32_t count, std::uint32_t itemHeaderSize, bool stringWithNull);
    std::uint8_t* At(std::uint32_t offset, std::uint32_t size);
    std::uint32_t ItemHeaderOffset(std::uint32_t index) const;

private:
    void AppendValue(const TStreamValue& value);
    std::uint8_t* Append(std::uint32_t size);
    void AppendBytes(const void* data, std::uint32_t size);
    void Append32(std::uint32_t value);

    IStreamBlock& block_;
    std::uint32_t count_;
    std::uint32_t headerSize_;
    bool stringWithNull_;
    std::uint32_t position_;
};

// Connection 1: 20-byte item headers with the value's time stamp.
class TDataChangeStream1 final : public TDataChangeStream {
public:
    TDataChangeStream1(IStreamBlock& block, std::uint32_t count, bool stringWithNull)
        : TDataChangeStream(block, count, kItemHeaderWithTimeSize, stringWithNull) {}
    bool HasTimestamps() const override { return true; }
    std::uint32_t ItemHeaderSize() const override { return kItemHeaderWithTimeSize; }
    void SetItemTimestamp(std::uint32_t index, std::uint64_t fileTime) override;
};

// Connection 0: 12-byte item headers, no time stamps.
class TDataChangeStream2 final : public TDataChangeStream {
public:
    TDataChangeStream2(IStreamBlock& block, std::uint32_t count, bool stringWithNull)
        : TDataChangeStream(block, count, kItemHeaderSize, stringWithNull) {}
    bool HasTimestamps() const override { return false; }
    std::uint32_t ItemHeaderSize() const override { return kItemHeaderSize; }
};

// A write-completion record: its group header (hrStatus always 0) and one hClient/dwError pair per item.
class TWriteCompleteRecord {
public:
    TWriteCompleteRecord(IStreamBlock& block, std::uint32_t count, std::uint32_t clientGroup,
                         std::uint32_t transactionId);
    void SetItem(std::uint32_t index, std::uint32_t clientHandle, THResult error);
    std::uint32_t Size() const { return size_; }

private:
    IStreamBlock& block_;
    std::uint32_t count_;
    std::uint32_t size_;
};

std::uint32_t WriteCompleteRecordSize(std::uint32_t count);

}  // namespace opcserver
