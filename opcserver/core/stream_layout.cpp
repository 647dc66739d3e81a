#include "opcserver/core/stream_layout.h"

#include <cstring>
#include <limits>

namespace opcserver {

namespace {

void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::uint32_t CheckedStreamAdd(std::uint32_t a, std::uint32_t b) {
    if (a > std::numeric_limits<std::uint32_t>::max() - b) throw EStreamTooLarge();
    return a + b;
}

std::uint32_t CheckedStreamMul(std::uint32_t a, std::uint32_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint32_t>::max() / a) throw EStreamTooLarge();
    return a * b;
}

TDataChangeStream::TDataChangeStream(IStreamBlock& block, std::uint32_t count, std::uint32_t itemHeaderSize,
                                     bool stringWithNull)
    : block_(block), count_(count), headerSize_(itemHeaderSize), stringWithNull_(stringWithNull), position_(0) {
    const std::uint32_t headers = CheckedStreamAdd(kGroupHeaderSize, CheckedStreamMul(count, itemHeaderSize));
    // every header field the caller does not set (reserved words, time stamps of failed reads) stays 0
    std::memset(Append(headers), 0, headers);
}

void TDataChangeStream::SetItemTimestamp(std::uint32_t, std::uint64_t) {}

std::uint8_t* TDataChangeStream::At(std::uint32_t offset, std::uint32_t size) {
    if (offset > position_ || size > position_ - offset) throw std::out_of_range("stream offset");
    return block_.Reserve(position_) + offset;
}

std::uint32_t TDataChangeStream::ItemHeaderOffset(std::uint32_t index) const {
    if (index >= count_) throw std::out_of_range("stream item index");
    return kGroupHeaderSize + index * headerSize_;
}

void TDataChangeStream::SetGroupHeader(std::uint32_t clientGroup, std::uint32_t transactionId) {
    std::uint8_t* p = At(0, kGroupHeaderSize);
    Put32(p + 4, count_);
    Put32(p + 8, clientGroup);
    Put32(p + 12, transactionId);
}

void TDataChangeStream::SetItemHeader(std::uint32_t index, std::uint32_t clientHandle, std::uint32_t valueOffset,
                                      std::uint16_t quality) {
    std::uint8_t* p = At(ItemHeaderOffset(index), kItemHeaderSize);
    Put32(p, clientHandle);
    Put32(p + 4, valueOffset);
    Put16(p + 8, quality);
    Put16(p + 10, 0);
}

void TDataChangeStream1::SetItemTimestamp(std::uint32_t index, std::uint64_t fileTime) {
    std::uint8_t* p = At(ItemHeaderOffset(index), kItemHeaderWithTimeSize);
    Put32(p + 12, static_cast<std::uint32_t>(fileTime));
    Put32(p + 16, static_cast<std::uint32_t>(fileTime >> 32));
}

std::uint8_t* TDataChangeStream::Append(std::uint32_t size) {
    const std::uint32_t end = CheckedStreamAdd(position_, size);
    std::uint8_t* start = block_.Reserve(end) + position_;
    position_ = end;
    return start;
}

void TDataChangeStream::AppendBytes(const void* data, std::uint32_t size) {
    if (size == 0) return;
    if (!data) throw std::invalid_argument("stream data missing");
    std::memcpy(Append(size), data, size);
}

void TDataChangeStream::Append32(std::uint32_t value) { Put32(Append(4), value); }

void TDataChangeStream::WriteVariant(const TStreamValue& value) {
    const std::uint32_t start = position_;
    try {
        AppendValue(value);
    } catch (...) {
        // a value the stream cannot carry leaves it as it was, with nothing of the value past its end
        if (position_ > start) std::memset(block_.Reserve(position_) + start, 0, position_ - start);
        position_ = start;
        throw;
    }
}

void TDataChangeStream::AppendValue(const TStreamValue& value) {
    AppendBytes(value.Variant, kStreamVariantSize);
    const std::uint16_t vt = value.VarType();
    if (vt == kStreamVtBstr) {
        WriteWideString(value.String);
        return;
    }
    if (!(vt & kStreamVtArray)) return;
    const TStreamArray& a = value.Array;
    std::uint8_t* d = Append(kStreamArrayDescriptorSize);
    std::memset(d, 0, kStreamArrayDescriptorSize);
    if (!a.Present) return;
    Put16(d, a.Dims);
    Put16(d + 2, a.Features);
    Put32(d + 4, a.ElementSize);
    Put32(d + 8, a.Locks);
    // d + 12: the server's data pointer means nothing to the client
    Put32(d + 16, a.Count);
    Put32(d + 20, static_cast<std::uint32_t>(a.LowBound));
    if ((vt & kStreamVtTypeMask) == kStreamVtBstr) {
        for (const TStreamText& s : a.Strings) WriteWideString(s);
    } else {
        AppendBytes(a.Data, CheckedStreamMul(a.Count, a.ElementSize));
    }
}

void TDataChangeStream::WriteWideString(const TStreamText& text) {
    const std::uint32_t bytes = CheckedStreamMul(text.Length, 2);
    Append32(stringWithNull_ ? CheckedStreamAdd(bytes, 2) : bytes);
    AppendBytes(text.Chars, bytes);
    // the terminator is always there, counted or not; an empty string is just the terminator
    Put16(Append(2), 0);
}

void TDataChangeStream::Finish(THResult status) {
    std::uint8_t* p = At(0, kGroupHeaderSize);
    Put32(p, position_);
    Put32(p + 16, static_cast<std::uint32_t>(status));
}

std::uint32_t WriteCompleteRecordSize(std::uint32_t count) {
    return CheckedStreamAdd(kWriteGroupHeaderSize, CheckedStreamMul(count, kWriteItemHeaderSize));
}

TWriteCompleteRecord::TWriteCompleteRecord(IStreamBlock& block, std::uint32_t count, std::uint32_t clientGroup,
                                           std::uint32_t transactionId)
    : block_(block), count_(count), size_(WriteCompleteRecordSize(count)) {
    std::uint8_t* p = block_.Reserve(size_);
    std::memset(p, 0, size_);
    Put32(p, count);
    Put32(p + 4, clientGroup);
    Put32(p + 8, transactionId);
}

void TWriteCompleteRecord::SetItem(std::uint32_t index, std::uint32_t clientHandle, THResult error) {
    if (index >= count_) throw std::out_of_range("write record item index");
    std::uint8_t* p = block_.Reserve(size_) + kWriteGroupHeaderSize + index * kWriteItemHeaderSize;
    Put32(p, clientHandle);
    Put32(p + 4, static_cast<std::uint32_t>(error));
}

}  // namespace opcserver
