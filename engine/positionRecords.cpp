#include "engine/positionRecords.h"

#include <vector>

namespace Tolvarin::Positions::Layouts {

namespace {

// The fields of "P" and "S" records after the key. The widths are not used: delimited only.
const std::vector<Params::LayoutSegment> DelimitedPositionFields{
    {1, {{"AccountCode", 0}, {"ExchangeCode", 0}, {"ContractCode", 0}, {"ContractType", 0}, {"ExpiryDate", 0},
         {"StrikePrice", 0}, {"NetOpenLots", 0}, {"Regime", 0}, {"CustomerType", 0}}},
};

} // namespace

const Params::RecordLayout CSVHeader{"HeaderRecord", "H", {
    {1, {{"BusinessDate", 0}}},
}};

const Params::RecordLayout CSVPosition{"PositionRecord", "P", DelimitedPositionFields};

const Params::RecordLayout CSVSplit{"SplitRecord", "S", DelimitedPositionFields};

// The fixed-width fields follow each other from column 3, after the two-character key.
const Params::RecordLayout FWPositionHeader{"HeaderRecord", "10", {
    {1, {{"FileType", 1}, {"FormatVersion", 2}, {"BusinessDate", 8}, {"FileIdentier", 2},
         {"FileCreationDate", 8}, {"FileCreationTime", 6}, {"NumberOfRecords", 10}}},
}};

const Params::RecordLayout FWPosition{"PositionRecord", "20", {
    {1, {{"PositonOrTrade", 1}, {"AccountCode", 15}, {"ExchangeCode", 3}, {"ContractCode", 3},
         {"ContractType", 2}, {"ExpiryDate", 8}, {"StrikePrice", 8}, {"TradedPrice", 16},
         {"VariationMargin", 16}, {"NetOpenLots", 16}}},
}};

} // namespace Tolvarin::Positions::Layouts
