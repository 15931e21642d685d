/*
 * Copies the seven fields one by one from the settings record into a fresh ReadingRules, so the
 * copy no longer depends on the record.
 */
#include "model/tree/ReadingRules.h"

#include "model/Parameters.h"

ReadingRules ReadingRulesOf(const Parameters& params) {
    ReadingRules rules;
    rules.ProcedureText = params.ProcedureText;
    rules.Resistor = params.Resistor;
    rules.UseCheckSpeed = params.UseCheckSpeed;
    rules.CheckSpeed = params.CheckSpeed;
    rules.AvgPeriod = params.AvgPeriod;
    rules.Decimals = params.Decimals;
    rules.Tmax = params.Tmax;
    return rules;
}
