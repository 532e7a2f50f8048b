/*
 * Parses JSON from events, so that a listed top-level array never stands in memory whole.
 * ChunkBuffer feeds the parser and measures the input used since the last mark. StreamingSax sends
 * each event to one of two DomBuilders: top_ for the document, element_ for the current element of
 * a list. key() notes a listed member, start_array() switches to streaming, deliver() hands over
 * each finished element and end_array() switches back.
 */
#include "app/features/export/backup_restore/backup_json_stream.h"

#include "account/src/utils/user_facing_error.h"

#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace backup_json_stream {

namespace {

// The input in 64 KiB pieces, counting what was read since the last mark.
class ChunkBuffer final : public std::streambuf {
public:
    ChunkBuffer(const ReadChunk& read, qint64 maxBetweenMarks)
        : read_(read)
        , maxBetweenMarks_(maxBetweenMarks)
    {}

    // The parser's position is what was delivered less what it has not taken yet: 65536 delivered
    // with 60000 unread marks 5536.
    void mark() { markedAt_ = delivered_ - (egptr() - gptr()); }

protected:
    // Every byte delivered so far has been read when the next piece is asked for.
    int_type underflow() override
    {
        // Tested only on a refill, so an overrun shows at the next piece: with a cap of 100000 and
        // the mark at 0, the refill at 65536 passes and the one at 131072 throws. Members outside
        // the lists set no mark and share one budget.
        if (delivered_ - markedAt_ > maxBetweenMarks_)
            throw UserFacingError(
                u"备份中有一篇文章的数据超过 %1 MB 上限，无法导入"_s.arg(maxBetweenMarks_ >> 20),
                u"one element of the backup takes more than %1 bytes"_s.arg(maxBetweenMarks_));
        const qint64 got = read_(buffer_.data(), qint64(buffer_.size()));
        if (got <= 0)
            return traits_type::eof();
        delivered_ += got;
        setg(buffer_.data(), buffer_.data(), buffer_.data() + got);
        // to_int_type() keeps a byte of 0xFF from looking like the end of input.
        return traits_type::to_int_type(buffer_.front());
    }

private:
    const ReadChunk& read_;
    qint64 maxBetweenMarks_;
    qint64 delivered_ = 0;
    qint64 markedAt_ = 0;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

// Builds one value from parser events, as the library's own DOM parser does.
class DomBuilder {
public:
    // Whether the value is whole.
    bool add(Json&& value)
    {
        place(std::move(value));
        return open_.empty();
    }
    // The pointers in open_ stay valid because a container gets no further child until the one
    // open inside it is closed.
    void open(Json::value_t type) { open_.push_back(place(Json(type))); }
    bool close()
    {
        open_.pop_back();
        return open_.empty();
    }
    // Creates the member as null and remembers where it is; the next value fills it. A repeated
    // name gives the same slot, so the last value wins.
    void key(const std::string& name) { slot_ = &(*open_.back())[name]; }
    std::size_t openCount() const { return open_.size(); }
    // Leaves the builder empty and ready for the next element.
    Json take() { return std::exchange(root_, Json()); }

private:
    Json* place(Json&& value)
    {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    Json root_;
    std::vector<Json*> open_;
    Json* slot_ = nullptr;
};

// The parser's events: the document into `top_`, but the elements of a listed member one by one
// into `element_`.
class StreamingSax {
public:
    StreamingSax(const std::map<std::string, ElementSink>& lists, ChunkBuffer& input)
        : lists_(lists)
        , input_(input)
    {}

    Json take() { return top_.take(); }

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return add(Json(value)); }
    bool string(std::string& value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return add(Json(std::move(value))); }

    bool start_object(std::size_t)
    {
        open(Json::value_t::object);
        return true;
    }
    bool end_object()
    {
        close();
        return true;
    }
    bool start_array(std::size_t)
    {
        // openCount() is 1 only directly inside the top-level value, so a list deeper down is
        // built in the usual way.
        if (!list_ && pending_ && top_.openCount() == 1) {
            enter();
            list_ = pending_;
            pending_ = nullptr;
            // Added as a finished value, not opened: top_ stays at the top-level object while the
            // elements go to element_.
            top_.add(Json::array());
            input_.mark();
            return true;
        }
        open(Json::value_t::array);
        return true;
    }
    bool end_array()
    {
        // With no element open, this bracket ends the list itself. There is nothing to close in
        // top_, as the list was never opened there.
        if (list_ && element_.openCount() == 0) {
            --depth_;
            list_ = nullptr;
            input_.mark();
            return true;
        }
        close();
        return true;
    }
    bool key(std::string& name)
    {
        if (list_) {
            element_.key(name);
            return true;
        }
        // In {"meta":{"articles":[]}} the inner key comes at an open count of 2, so it does not
        // start streaming.
        if (top_.openCount() == 1) {
            const auto found = lists_.find(name);
            pending_ = found == lists_.end() ? nullptr : &found->second;
        }
        top_.key(name);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error)
    {
        // The concrete error, as the library's own parser throws it.
        switch (error.id / 100) {
        // The id's hundreds give the kind: 101 is a parse error, 406 out of range. Throwing
        // `error` by its base type would slice it, and handlers for the concrete type would miss
        // it.
        case 1:
            throw static_cast<const Json::parse_error&>(error);
        case 4:
            throw static_cast<const Json::out_of_range&>(error);
        default:
            throw static_cast<const Json::exception&>(error);
        }
    }

private:
    bool add(Json&& value)
    {
        if (list_) {
            if (element_.add(std::move(value)))
                deliver();
        } else {
            // The listed member turned out to be no array: it stays in the document, and a later
            // array must not be taken for it.
            pending_ = nullptr;
            top_.add(std::move(value));
        }
        return true;
    }
    void open(Json::value_t type)
    {
        enter();
        if (list_) {
            element_.open(type);
        } else {
            pending_ = nullptr;
            top_.open(type);
        }
    }
    void close()
    {
        --depth_;
        if (!list_)
            top_.close();
        else if (element_.close())
            deliver();
    }
    // Refused before any value this deep exists.
    void enter()
    {
        // One count covers both builders, the streamed list included. Level 64 passes and level 65
        // throws.
        if (++depth_ > kMaxDepth)
            throw UserFacingError(u"备份文件的嵌套层级超过 %1 层，无法导入"_s.arg(kMaxDepth),
                                  u"JSON nested deeper than %1 levels"_s.arg(kMaxDepth));
    }
    void deliver()
    {
        (*list_)(element_.take());
        // The next element starts with a full budget.
        input_.mark();
    }

    // Held by reference, and pending_ and list_ point into it, so the map must outlive the parse.
    const std::map<std::string, ElementSink>& lists_;
    ChunkBuffer& input_;
    DomBuilder top_;
    DomBuilder element_;
    // The sink of the top-level member whose value comes next, when it is listed.
    const ElementSink* pending_ = nullptr;
    // The sink of the list being streamed.
    const ElementSink* list_ = nullptr;
    int depth_ = 0;
};

} // namespace

Json read(const ReadChunk& input, const std::map<std::string, ElementSink>& lists, qint64 maxElementBytes)
{
    ChunkBuffer buffer(input, maxElementBytes);
    std::istream stream(&buffer);
    StreamingSax sax(lists, buffer);
    // The result needs no check: no handler returns false, and parse_error() throws.
    Json::sax_parse(stream, &sax);
    return sax.take();
}

} // namespace backup_json_stream
