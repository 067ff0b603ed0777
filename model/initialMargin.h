#ifndef TOLVARIN_MODEL_INITIALMARGIN_H
#define TOLVARIN_MODEL_INITIALMARGIN_H

#include <string>

#include "model/combinedContract.h"
#include "model/results.h"

namespace Tolvarin::Calc {

// The margin of one combined contract once its steps and the intercontract spreads have run:
//   gross               = scanning risk + strategy + intermonth + prompt date charges - credit
//   short option charge = ShortOptionMinimum x NumberOfShortOptions
//   base initial margin = gross, or the short option charge when gross is below it
//   clearing house      = clearing house ratio (1.0 without record "37") x base initial margin
//   initial margin      = clearing house margin x customer ratio of the account's regime and type
// Nothing is rounded here: the charges and credits arrive rounded to the margin currency.
//
// Stores the short option charge and the three margins in the combined contract, adds the record
// to its Results under its margin currency (error 10 when it already has one), and accumulates the
// same record into the exchange's, the margin group's and the account's totals, in that order. A
// customer ratio that is missing gives warning 7 and 1.0. Returns the record.
ResultRecord ApplyInitialMargin(CombinedContract& combinedContract, const std::string& regime,
                                const std::string& customerType, Results& exchangeTotal,
                                Results& marginGroupTotal, Results& accountTotal);

} // namespace Tolvarin::Calc

#endif
