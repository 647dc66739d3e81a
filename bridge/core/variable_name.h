#pragma once
// A variable's item id as its record holds it: a view of the text that the device keeps for all its variables at
// once, so that a plant of many thousand variables pays no string object and no allocation per name. It joins
// text like a string, as the log lines do with it.
#include <ostream>
#include <string>
#include <string_view>

namespace bridge {

class TVariableName {
public:
    constexpr TVariableName() = default;
    // text must outlive every copy: the device's texts, or a literal
    constexpr TVariableName(std::string_view text) : text_(text) {}
    constexpr TVariableName(const char* text) : text_(text) {}
    // a temporary string would leave the view dangling
    TVariableName(std::string&&) = delete;

    constexpr operator std::string_view() const { return text_; }
    operator std::string() const { return std::string(text_); }
    constexpr std::string_view View() const { return text_; }
    constexpr size_t size() const { return text_.size(); }
    constexpr bool empty() const { return text_.empty(); }

    friend std::string operator+(const char* left, TVariableName right) {
        return std::string(left).append(right.text_);
    }
    friend std::string operator+(const std::string& left, TVariableName right) {
        return std::string(left).append(right.text_);
    }
    friend std::string operator+(std::string&& left, TVariableName right) {
        return std::move(left.append(right.text_));
    }
    friend bool operator==(TVariableName a, std::string_view b) { return a.text_ == b; }
    friend bool operator!=(TVariableName a, std::string_view b) { return a.text_ != b; }
    friend bool operator==(std::string_view a, TVariableName b) { return a == b.text_; }
    friend bool operator!=(std::string_view a, TVariableName b) { return a != b.text_; }
    friend std::ostream& operator<<(std::ostream& out, TVariableName name) { return out << name.text_; }

private:
    std::string_view text_;
};

}  // namespace bridge
