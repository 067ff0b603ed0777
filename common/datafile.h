// Record files: the generic reader of line-oriented files of fixed-width or delimited records.
//
// A file class derives from Datafile<Record<FixedField>> or Datafile<Record<DelimitedField>>,
// registers its record definitions under contexts (for the risk parameter files: format versions)
// and calls Parse, which recognises each line by its record key and hands it, in a container, to a
// record callback. The callback's result is the context of the next lines; a negative result
// consumes the record. Recognised lines stay addressable by line number (the non-empty lines
// counted from 1) and are parsed into records when first asked for:
// - loaded on demand (m_lazyLoad true), the file keeps only a 16-byte slot per line (offset,
//   length, definition, a check of its bytes) and a line asked for after its callback is read
//   again from disk; a line that is no longer there as it was indexed raises error 10;
// - loaded in full, the file's bytes stay in memory, so a container always parses its own line.
// The line being handed to the callback is always parsed from memory, and a record whose
// definition gained fields after it was parsed (the risk arrays past 16 scenarios) is parsed again
// at its next access.
#ifndef TOLVARIN_COMMON_DATAFILE_H
#define TOLVARIN_COMMON_DATAFILE_H

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/callback.h"
#include "common/errorException.h"
#include "common/field.h"
#include "common/helpers.h"
#include "common/lineReader.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/record.h"

namespace Tolvarin::FileHandling {

// The root of every file class; owners that keep files of both encodings tell them apart by Type.
class DatafileBase {
public:
    explicit DatafileBase(const std::string& type) : m_type(type) {}
    // The number of empty slots; error 10 when it differs from the number of consumed records.
    virtual uint32_t CheckAllLoaded() = 0;
    virtual ~DatafileBase();
    DatafileBase(const DatafileBase&) = delete;
    DatafileBase& operator=(const DatafileBase&) = delete;

    // "CSV", "V5" or "FW".
    std::string Type() const { return m_type; }

protected:
    std::string m_type;
};

template <typename RecordT>
class Datafile;

// One recognised line of a record file, parsed into a record of its own on first access.
//
// The container handed to the callback, and the record it returns, are valid until the callback
// returns; after that, Datafile::operator[] with the line number gives the line's own container,
// whose record lives as long as the file.
template <typename RecordT>
class RecordTContainer {
public:
    virtual ~RecordTContainer() = default;
    RecordTContainer(const RecordTContainer&) = delete;
    RecordTContainer& operator=(const RecordTContainer&) = delete;

    // The line number: the non-empty lines of the file counted from 1.
    uint32_t Line() const { return m_line; }
    // Where the line starts in the file when it is loaded on demand; 0 otherwise.
    uint64_t Position() const { return m_datafile->LazyLoad() ? m_offset : 0; }
    // The owning file.
    Datafile<RecordT>& File() const { return *m_datafile; }

    // The parsed record: the line is parsed at the first call and kept for the later ones (and
    // parsed again if its definition has gained fields since).
    RecordT* operator()()
    {
        if (m_definition == nullptr) {
            ZEQ_THROW(Common::Message(10).Arg("Attempt to access uninitialised RecordContainer"));
        }
        if (m_parsed && m_record->SameLayout(*m_definition)) {
            return m_record.get();
        }
        return m_datafile->ParseLine(*this);
    }

    // The record key of the line, without parsing it.
    const std::string& Key() const
    {
        if (m_definition == nullptr) {
            ZEQ_THROW(Common::Message(10).Arg("Attempt to access uninitialised RecordContainer"));
        }
        return m_definition->KeyText();
    }

    // The definition that recognised the line, of the layout its record is parsed with.
    const RecordT& Definition() const
    {
        if (m_definition == nullptr) {
            ZEQ_THROW(Common::Message(10).Arg("Attempt to access uninitialised RecordContainer"));
        }
        return *m_definition;
    }

private:
    friend class Datafile<RecordT>;

    explicit RecordTContainer(Datafile<RecordT>& datafile) : m_datafile(&datafile) {}

    void Reset(uint32_t line, const LineSlot& slot, RecordT* definition)
    {
        m_line = line;
        m_offset = slot.offset;
        m_length = slot.length;
        m_lineFeed = (slot.flags & LineSlot::kLineFeed) != 0;
        m_check = static_cast<uint16_t>(slot.flags >> LineSlot::kCheckShift);
        m_definition = definition;
        m_parsed = false;
    }

    uint32_t m_line = 0;
    uint64_t m_offset = 0;
    Datafile<RecordT>* m_datafile;
    RecordT* m_definition = nullptr;      // inside the file's definitions, never removed
    std::unique_ptr<RecordT> m_record;
    uint32_t m_length = 0;
    uint16_t m_check = 0;
    bool m_lineFeed = false;
    bool m_parsed = false;
    bool m_current = false;               // the line the parse stands at, served from memory
};

template <typename RecordT>
class Datafile : public DatafileBase {
public:
    using Container = RecordTContainer<RecordT>;
    using RecordCallback = Common::CallbackBase<int32_t, Container>;

    // Opens the path for reading. A file that cannot be opened raises error 15 when mustExist is
    // true, and otherwise leaves an object whose parse reads nothing.
    Datafile(const std::string& type, const std::string& displayName, const std::string& path, bool mustExist)
        : DatafileBase(type), m_displayName(displayName), m_path(path), m_current(*this)
    {
        m_current.m_current = true;
        if (!m_reader.Open(path) && mustExist) {
            ZEQ_THROW(Common::Message(15).Arg(path));
        }
    }

    uint32_t CheckAllLoaded() override
    {
        uint32_t empty = 0;
        for (size_t i = 0; i < m_index.Size(); ++i) {
            if (m_index[i].definition == LineSlot::kEmpty) {
                ++empty;
            }
        }
        if (empty != m_discarded) {
            ZEQ_THROW(Common::Message(10).Arg("Not all records have been loaded and lazyLoad is false"));
        }
        return empty;
    }

    ~Datafile() override = default;

    // The record key of a line for a key length: by default the encoding's rule (the first
    // keyLength characters of a fixed-width line; the first value of a delimited line, cut to
    // keyLength characters).
    virtual std::string ExtractKey(std::string_view line, uint32_t keyLength)
    {
        return RecordT::FieldType::LineKey(line, keyLength);
    }

    // Called once at the end of a parse of an open file.
    virtual void PostParse() {}

    // Stores a copy of the definition under (context, its key), replacing one stored there.
    void AddRecordDefinition(const RecordT& definition, int32_t context)
    {
        const std::string key = definition.Key();
        std::map<std::string, Definition, std::less<>>& definitions = m_definitions[context];
        const auto found = definitions.find(key);
        if (found != definitions.end()) {
            found->second.record = definition;
        } else {
            if (m_table.size() >= LineSlot::kEmpty) {
                ZEQ_THROW(Common::Message(10).Arg("Too many record definitions"));
            }
            Definition& stored =
                definitions.emplace(key, Definition{definition, uint16_t(m_table.size()), false}).first->second;
            m_table.push_back(&stored.record);
        }
        m_keyLengths.insert(static_cast<uint32_t>(key.size()));
    }

    // Tells the file that the callback reads no record of the key and leaves the context as it is:
    // such lines are then indexed without a call, and in a file loaded in full parsed at once as
    // the callback would have parsed them, so a badly formed one still ends the parse. For keys
    // that make most of a file. Applies to the key's definitions stored so far, in every context.
    void SetUnread(std::string_view key)
    {
        for (auto& context : m_definitions) {
            const auto found = context.second.find(key);
            if (found != context.second.end()) {
                found->second.unread = true;
            }
        }
    }

    // The number of the last line recognised by the last parse (0 when none).
    uint32_t LastRecognisedLine() const { return m_lastRecognised; }

    // Whether any definition is stored under the context.
    bool HasDefinitions(int32_t context) const
    {
        const auto found = m_definitions.find(context);
        return found != m_definitions.end() && !found->second.empty();
    }

    // The definition of the key under context 0, or null; fields may be appended to it.
    RecordT* FindDefinition(const std::string& key)
    {
        const auto context = m_definitions.find(0);
        if (context == m_definitions.end()) {
            return nullptr;
        }
        const auto found = context->second.find(key);
        return found == context->second.end() ? nullptr : &found->second.record;
    }

    // For an open file loaded on demand: the number of lines for progress reports (line feeds plus
    // one, empty lines included). Otherwise nothing. The lines are counted at the first LineCount,
    // so that a load without progress reports reads the file once.
    void CountLines()
    {
        if (m_reader.IsOpen() && m_lazyLoad) {
            m_countPending = true;
        }
    }

    // Reads the whole file: recognises each non-empty line and hands it to the callback, which the
    // file uses only while Parse runs (error 10 for a null one when a line is to be handed over).
    // With discardRows the lines are not kept (only consumed records leave a slot). Errors raised
    // while reading end the parse, without PostParse.
    void Parse(bool discardRows, RecordCallback* callback);

    // The container of a numbered line; error 10 for a number out of range or a line that was not
    // recognised or whose record was consumed.
    Container& operator[](uint32_t line);

    // For readers that go once through a run of lines without keeping a container for any: the
    // definition that recognised a numbered line, or null for a line whose slot is empty (not
    // recognised, or consumed) or that lies past the last indexed line.
    const RecordT* LineDefinition(uint32_t line) const
    {
        if (line < 1 || line > m_index.Size()) {
            return nullptr;
        }
        const uint16_t definition = m_index[line - 1].definition;
        return definition == LineSlot::kEmpty ? nullptr : m_table[definition];
    }

    // Hands the recognised lines first to last, in order, to fn(line number, text), each text valid
    // during its call. Loaded on demand, they are read again from disk in one piece; a line that is
    // no longer there as it was indexed raises error 10 as a container's parse does, once the lines
    // before it have been handed on.
    template <typename Fn>
    void ReadLines(uint32_t first, uint32_t last, Fn&& fn);

    // Whether ReadLines hands on the lines held in memory since the file was read, which cannot
    // change, rather than reading them again from disk.
    bool LinesKept() const { return m_reader.Kept(); }

    // The line read last by Parse.
    std::string CurrentLine() const { return std::string(m_currentLine); }
    // The same without a copy, valid while the callback of the line runs.
    std::string_view CurrentLineView() const { return m_currentLine; }

    const std::string& DisplayName() const { return m_displayName; }
    const std::string& Path() const { return m_path; }
    int32_t Context() const { return m_context; }
    uint32_t LineCount() const
    {
        if (m_countPending) {
            m_countPending = false;
            const uint64_t count = m_reader.CountLineFeeds() + 1;
            m_lineCount = count > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(count);
        }
        return m_lineCount;
    }
    uint32_t Discarded() const { return m_discarded; }
    bool LazyLoad() const { return m_lazyLoad; }
    bool Parsing() const { return m_parsing; }
    bool IsOpen() const { return m_reader.IsOpen(); }

protected:
    // Set by file classes whose owner chooses, before parsing; true at construction.
    bool m_lazyLoad = true;
    // Set by file classes that keep the encoding's key rule (and whose classes do not override
    // ExtractKey): lines are then recognised without building a key string per line.
    bool m_encodingKeyRule = false;

private:
    friend class RecordTContainer<RecordT>;

    struct Definition {
        RecordT record;
        uint16_t index;
        bool unread = false;
    };
    using Definitions = std::map<std::string, Definition, std::less<>>;
    static constexpr int64_t CacheNone = INT64_MIN;
    static constexpr uint64_t kShortLine = 24;
    static constexpr ptrdiff_t kPrefetchLines = 4;

    // The definitions of one context for recognising lines: keys of up to 8 characters packed into
    // integers, longer ones looked up in the map.
    struct KeyTable {
        struct Entry {
            uint64_t packed;
            size_t length;
            const Definition* definition;
        };
        std::vector<Entry> entries;
        // Open addressing over the entries by packed key: each slot holds an entry's index + 1, or 0.
        std::vector<uint32_t> slots;
        size_t mask = 0;
        const Definitions* definitions = nullptr;

        static uint64_t Pack(std::string_view key)
        {
            uint64_t packed = 0;
            for (size_t i = 0; i < key.size(); ++i) {
                packed |= static_cast<uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
            }
            return packed;
        }

        static size_t Hash(uint64_t packed, size_t length)
        {
            return static_cast<size_t>(((packed ^ length) * 0x9E3779B97F4A7C15ULL) >> 32);
        }

        // Fills the slots once the entries are complete; at most half of them are used.
        void BuildSlots()
        {
            size_t size = 4;
            while (size < 2 * entries.size()) {
                size *= 2;
            }
            slots.assign(size, 0);
            mask = size - 1;
            for (size_t e = 0; e < entries.size(); ++e) {
                size_t i = Hash(entries[e].packed, entries[e].length) & mask;
                while (slots[i] != 0) {
                    i = (i + 1) & mask;
                }
                slots[i] = static_cast<uint32_t>(e + 1);
            }
        }

        const Definition* Find(std::string_view key) const
        {
            if (key.size() <= sizeof(uint64_t)) {
                const uint64_t packed = Pack(key);
                if (slots.empty()) {
                    return nullptr;
                }
                for (size_t i = Hash(packed, key.size()) & mask;; i = (i + 1) & mask) {
                    const uint32_t slot = slots[i];
                    if (slot == 0) {
                        return nullptr;
                    }
                    const Entry& entry = entries[slot - 1];
                    if (entry.packed == packed && entry.length == key.size()) {
                        return entry.definition;
                    }
                }
            }
            const auto found = definitions->find(key);
            return found == definitions->end() ? nullptr : &found->second;
        }
    };

    void BuildKeyTables()
    {
        m_keyTables.clear();
        for (const auto& context : m_definitions) {
            if (context.second.empty()) {
                continue;
            }
            KeyTable& table = m_keyTables[context.first];
            table.definitions = &context.second;
            for (const auto& definition : context.second) {
                if (definition.first.size() <= sizeof(uint64_t)) {
                    table.entries.push_back({KeyTable::Pack(definition.first), definition.first.size(), &definition.second});
                }
            }
            table.BuildSlots();
        }
        m_keyLengthsDescending.assign(m_keyLengths.rbegin(), m_keyLengths.rend());
        m_cachedContext = CacheNone;
        m_lastSpan = 0;
    }

    const KeyTable* KeyTableOf(int32_t context) const
    {
        const auto found = m_keyTables.find(context);
        return found == m_keyTables.end() ? nullptr : &found->second;
    }

    const Definition* Recognise(std::string_view line, uint64_t start);
    const Definition* RecogniseKey(std::string_view line);
    RecordT* ParseLine(Container& container);
    [[noreturn]] void ThrowLine(const char* what, uint32_t line) const
    {
        ZEQ_THROW(Common::Message(10).Arg(what + Common::ToString(line) + " (" + m_displayName + ")"));
    }
    // The slot of a recognised line; its check only when loaded on demand.
    LineSlot SlotOf(const ScannedLine& line, uint16_t definition) const
    {
        const uint64_t length = line.Length();
        return LineSlot{line.offset, length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length), definition,
                        static_cast<uint16_t>((line.LineFeed() ? LineSlot::kLineFeed : 0) |
                                              (m_lazyLoad ? line.Check() << LineSlot::kCheckShift : 0))};
    }
    void KeepCurrentLine();
    void EndPass();

    std::string m_displayName;
    int32_t m_context = 0;
    std::string m_path;
    std::map<int32_t, Definitions> m_definitions;
    std::vector<RecordT*> m_table;                 // every stored definition by its slot index
    std::set<uint32_t> m_keyLengths;
    std::vector<uint32_t> m_keyLengthsDescending;
    mutable uint32_t m_lineCount = 0;
    mutable bool m_countPending = false;           // CountLines asked, LineCount not yet called
    bool m_parsing = false;
    bool m_discardRows = false;
    uint32_t m_discarded = 0;
    uint32_t m_lastRecognised = 0;

    LineReader m_reader;
    LineIndex m_index;
    std::string_view m_currentLine;                // during the parse; afterwards into m_lastLine
    bool m_classified = false;                     // whether the parse's lines come told plain or not
    bool m_currentPlain = false;                   // and, if so, whether the current line is
    std::string m_lastLine;
    std::string m_reread;                          // the buffer of on-demand re-reads
    Container m_current;                           // handed to the callback, reused line by line
    std::unordered_map<uint32_t, std::unique_ptr<Container>> m_containers;  // lines asked for later

    // The key tables of every context, and those of the context in force and of context 0, looked
    // up once per change of context.
    std::map<int32_t, KeyTable> m_keyTables;
    int64_t m_cachedContext = CacheNone;
    const KeyTable* m_contextTable = nullptr;
    const KeyTable* m_fallbackTable = nullptr;
    // For each key length, in the context in force: the last packed key looked up and what it found.
    struct KeyCache {
        uint64_t packed = 0;
        size_t length = 0;
        const Definition* definition = nullptr;
        bool valid = false;
    };
    std::vector<KeyCache> m_keyCache;
    std::string m_keyScratch;                      // a key that the encoding's rule cannot view in the line
    // The line recognised last, by the first characters that decided its key (m_lastSpan of them,
    // packed; none when 0), the context it was recognised under and what it was recognised as.
    size_t m_lastSpan = 0;
    uint64_t m_lastSpanMask = 0;
    uint64_t m_lastSpanBytes = 0;
    int32_t m_lastContext = 0;
    const Definition* m_lastFound = nullptr;
};

// start: the line's first 8 bytes as the line scanner gives them.
template <typename RecordT>
const typename Datafile<RecordT>::Definition* Datafile<RecordT>::Recognise(std::string_view line, uint64_t start)
{
    // Lines of one record code follow each other: a line that starts as the line before, under
    // the same context, is what that line was.
    if (m_lastSpan != 0 && m_lastContext == m_context && line.size() >= m_lastSpan &&
        (start & m_lastSpanMask) == m_lastSpanBytes) {
        return m_lastFound;
    }
    // A key that the line's first 8 bytes decide is read from them, as the scanner gave them,
    // without touching the line, which another thread has just read.
    const Definition* found;
    char first[sizeof(uint64_t)];
    std::memcpy(first, &start, sizeof first);
    const std::string_view head(first, line.size() < sizeof first ? line.size() : sizeof first);
    // (A line of fewer bytes is all there.)
    const size_t span = m_encodingKeyRule && !m_keyLengthsDescending.empty()
                            ? RecordT::FieldType::KeySpan(head, m_keyLengthsDescending[0])
                            : 0;
    if (m_encodingKeyRule && (span > 0 || line.size() <= sizeof first)) {
        found = RecogniseKey(head);
    } else {
        found = RecogniseKey(line);
    }
    m_lastSpan = 0;
    if (span > 0 && span <= sizeof(uint64_t)) {
        unsigned char bytes[sizeof(uint64_t)] = {};
        std::memset(bytes, 0xFF, span);
        std::memcpy(&m_lastSpanMask, bytes, sizeof bytes);
        m_lastSpan = span;
        m_lastSpanBytes = start & m_lastSpanMask;
        m_lastContext = m_context;
        m_lastFound = found;
    }
    return found;
}

template <typename RecordT>
const typename Datafile<RecordT>::Definition* Datafile<RecordT>::RecogniseKey(std::string_view line)
{
    if (m_cachedContext != m_context) {
        m_cachedContext = m_context;
        m_contextTable = KeyTableOf(m_context);
        m_fallbackTable = m_context != 0 ? KeyTableOf(0) : nullptr;
        m_keyCache.assign(m_keyLengthsDescending.size(), KeyCache{});
    }
    // A context without any definition recognises nothing.
    if (m_contextTable == nullptr) {
        return nullptr;
    }
    for (size_t k = 0; k < m_keyLengthsDescending.size(); ++k) {
        std::string extracted;
        std::string_view key;
        if (m_encodingKeyRule) {
            key = RecordT::FieldType::LineKeyView(line, m_keyLengthsDescending[k], m_keyScratch);
        } else {
            extracted = ExtractKey(line, m_keyLengthsDescending[k]);
            key = extracted;
        }
        // Lines of one record code follow each other: the key of the line before is looked up once.
        KeyCache& cache = m_keyCache[k];
        const bool packable = key.size() <= sizeof(uint64_t);
        const uint64_t packed = packable ? KeyTable::Pack(key) : 0;
        const Definition* found;
        if (packable && cache.valid && cache.packed == packed && cache.length == key.size()) {
            found = cache.definition;
        } else {
            found = m_contextTable->Find(key);
            if (found == nullptr && m_fallbackTable != nullptr) {
                found = m_fallbackTable->Find(key);
            }
            if (packable) {
                cache = KeyCache{packed, key.size(), found, true};
            }
        }
        if (found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

template <typename RecordT>
void Datafile<RecordT>::Parse(bool discardRows, RecordCallback* const callback)
{
    m_discardRows = discardRows;
    if (m_table.empty()) {
        ZEQ_THROW(Common::Message(10).Arg("No record definitions"));
    }
    if (!m_reader.IsOpen()) {
        return;
    }
    BuildKeyTables();
    m_parsing = true;
    m_index.Clear();
    m_containers.clear();
    m_discarded = 0;
    m_lastRecognised = 0;
    try {
        // A file loaded in full keeps its bytes, so that every kept line can be parsed at any time.
        // Only lines of a file loaded on demand are read again, so only they need checks; a pass
        // that keeps no line reads none again. The index has room for short lines throughout; the
        // reading makes its pages ahead.
        LineScanner::LinesFound prepare;
        if (!discardRows) {
            m_index.Reserve(static_cast<size_t>(m_reader.Size() / kShortLine + 1));
            prepare = [this](uint64_t lines) { m_index.PrepareFor(lines); };
        }
        // Every line of a file loaded in full is parsed: whether it is plain is found beforehand,
        // beside the reading, where lines can be other than plain. A pass that keeps no line
        // finds it as it parses, without another thread to wait for.
        m_classified = !m_lazyLoad && !discardRows && !RecordT::FieldType::kEveryLinePlain;
        m_reader.Start(!m_lazyLoad && !discardRows, m_lazyLoad && !discardRows, std::move(prepare),
                       m_classified ? &RecordT::IsPlainLine : nullptr);
        uint32_t number = 1;
        while (const LineBatch* batch = m_reader.Next()) {
            const ScannedLine* const batchEnd = batch->lines.end();
            for (const ScannedLine* at = batch->lines.begin(); at != batchEnd; ++at) {
                const ScannedLine& scanned = *at;
                // The bytes of a line a few ahead are fetched while this one is handled: another
                // thread has just read them, and they are not in this processor's caches.
                if (batchEnd - at > kPrefetchLines) {
                    __builtin_prefetch(batch->Text(at[kPrefetchLines]).data());
                }
                const std::string_view line = batch->Text(scanned);
                m_currentLine = line;
                m_currentPlain = scanned.Class();
                const Definition* definition = Recognise(line, scanned.start);
                if (definition == nullptr) {
                    Common::LogWarning(Common::Message(2).Arg(number).Arg(std::string(line)));
                    if (!discardRows) {
                        m_index.Append(LineSlot{scanned.offset, 0, LineSlot::kEmpty, 0});
                    }
                } else {
                    const LineSlot slot = SlotOf(scanned, definition->index);
                    m_lastRecognised = number;
                    // An unread line loaded on demand is only indexed: no container is made for it,
                    // nor for the lines after it in the batch that start as it does.
                    if (definition->unread && m_lazyLoad) {
                        if (!discardRows) {
                            m_index.Append(slot);
                        }
                        ++number;
                        if (m_lastSpan != 0 && !discardRows) {
                            const ScannedLine* next = at + 1;
                            for (; next != batchEnd && (next->start & m_lastSpanMask) == m_lastSpanBytes &&
                                   next->Length() >= m_lastSpan;
                                 ++next) {
                                m_index.Append(SlotOf(*next, definition->index));
                                ++number;
                            }
                            at = next - 1;
                            m_currentLine = batch->Text(*at);
                            m_lastRecognised = number - 1;
                        }
                        continue;
                    }
                    m_current.Reset(number, slot, m_table[definition->index]);
                    int32_t result = m_context;
                    if (definition->unread) {
                        ParseLine(m_current);
                    } else {
                        if (callback == nullptr) {
                            ZEQ_THROW(Common::Message(10).Arg("Attempt to callback with null receiver"));
                        }
                        result = (*callback)(m_current);
                    }
                    m_current.m_parsed = false;
                    m_current.m_definition = nullptr;  // the container handed over ends with its callback
                    m_context = result;
                    if (result < 0) {
                        m_context = result == INT32_MIN ? INT32_MAX : -result;
                        ++m_discarded;
                        m_index.Append(LineSlot{scanned.offset, 0, LineSlot::kEmpty, 0});
                    } else if (!discardRows) {
                        m_index.Append(slot);
                    }
                }
                ++number;
            }
            // The batch's bytes end with the next one: the last line stays readable.
            KeepCurrentLine();
        }
    } catch (const std::bad_alloc&) {
        EndPass();
        ZEQ_THROW(Common::Message(11).Arg("Allocating RecordContainer* in void Datafile<RecordT>::Parse( bool discardRows )"));
    } catch (...) {
        EndPass();
        throw;
    }
    EndPass();
    PostParse();
}

template <typename RecordT>
void Datafile<RecordT>::KeepCurrentLine()
{
    if (m_currentLine.data() != m_lastLine.data()) {
        m_lastLine.assign(m_currentLine.data(), m_currentLine.size());
        m_currentLine = m_lastLine;
    }
}

template <typename RecordT>
void Datafile<RecordT>::EndPass()
{
    m_parsing = false;
    KeepCurrentLine();
    m_reader.Finish();
}

template <typename RecordT>
typename Datafile<RecordT>::Container& Datafile<RecordT>::operator[](uint32_t line)
{
    if (line < 1 || line > m_index.Size()) {
        ThrowLine("Subscript out of range: ", line);
    }
    const LineSlot& slot = m_index[line - 1];
    if (slot.definition == LineSlot::kEmpty) {
        ThrowLine("Subscript refers to discarded record: ", line);
    }
    std::unique_ptr<Container>& container = m_containers[line];
    if (!container) {
        try {
            container.reset(new Container(*this));
        } catch (const std::bad_alloc&) {
            m_containers.erase(line);
            ZEQ_THROW(Common::Message(11).Arg("Allocating RecordContainer* in void Datafile<RecordT>::Parse( bool discardRows )"));
        }
        container->Reset(line, slot, m_table[slot.definition]);
    }
    return *container;
}

template <typename RecordT>
template <typename Fn>
void Datafile<RecordT>::ReadLines(uint32_t first, uint32_t last, Fn&& fn)
{
    if (first < 1 || last < first || last > m_index.Size()) {
        return;
    }
    if (m_reader.Kept()) {
        for (uint32_t line = first; line <= last; ++line) {
            const LineSlot& slot = m_index[line - 1];
            fn(line, m_reader.KeptLine(slot.offset, slot.length));
        }
        return;
    }
    const uint64_t begin = m_index[first - 1].offset;
    const LineSlot& end = m_index[last - 1];
    // The run's bytes and one more: the last line's line feed, or nothing at the end of the file.
    std::string bytes;
    m_reader.ReadRange(begin, static_cast<size_t>(end.offset + end.length - begin) + 1, bytes);
    for (uint32_t line = first; line <= last; ++line) {
        const LineSlot& slot = m_index[line - 1];
        const size_t at = static_cast<size_t>(slot.offset - begin);
        const size_t after = at + slot.length;
        // As a re-read of the line alone checks it: all there, ended as it was, one line only.
        bool same = after <= bytes.size();
        std::string_view text;
        if (same) {
            text = std::string_view(bytes.data() + at, slot.length);
            same = ((slot.flags & LineSlot::kLineFeed) != 0 ? after < bytes.size() && bytes[after] == '\n'
                                                             : after == bytes.size()) &&
                   text.find('\n') == std::string_view::npos &&
                   LineCheck(text) == static_cast<uint16_t>(slot.flags >> LineSlot::kCheckShift);
        }
        if (!same) {
            ThrowLine("Line changed on disk since the file was read: ", line);
        }
        fn(line, text);
    }
}

template <typename RecordT>
RecordT* Datafile<RecordT>::ParseLine(Container& container)
{
    std::string_view line;
    if (container.m_current) {
        line = m_currentLine;
    } else if (m_reader.Kept()) {
        line = m_reader.KeptLine(container.m_offset, container.m_length);
    } else {
        // Read again from disk; the line must still be there as it was indexed.
        if (!m_reader.ReadAt(container.m_offset, container.m_length, container.m_lineFeed, m_reread) ||
            LineCheck(m_reread) != container.m_check) {
            ThrowLine("Line changed on disk since the file was read: ", container.m_line);
        }
        line = m_reread;
    }
    container.m_parsed = false;
    try {
        if (!container.m_record) {
            container.m_record.reset(new RecordT(*container.m_definition));
        } else if (!container.m_record->SameLayout(*container.m_definition)) {
            *container.m_record = *container.m_definition;
        }
        // The line handed to the callback stays in memory until the callback returns, and so does
        // its record: it is read in place.
        if (!container.m_current) {
            container.m_record->Parse(line);
        } else if (m_parsing && m_classified) {
            container.m_record->ParseInPlace(line, m_currentPlain);
        } else {
            container.m_record->ParseInPlace(line);
        }
    } catch (const std::bad_alloc&) {
        ZEQ_THROW(Common::Message(11).Arg("Allocating RecordTContainer.RecordT in operator()"));
    }
    container.m_parsed = true;
    return container.m_record.get();
}

} // namespace Tolvarin::FileHandling

#endif
