// The operands of a run, one at a time: the names on the command line, or
// those read from --files0-from (ended by NUL, read as a stream).
#pragma once
#include <memory>
#include <string>

#include "ListReader.h"
#include "Options.h"

struct TOperands {
    const TOptions& Options;
    size_t Argument = 0;                 // next name of Options.Files
    std::unique_ptr<TListReader> Names;  // --files0-from, once opened
    size_t Index = 0;                    // names read from it so far
    bool Ended = false;
    size_t ErrorEntry = 0;  // the entry of --files0-from the last error is about, 0 for none
    // What opens the name NextOperand gave last; empty: the name itself, as
    // typed. A name a listing gave (--files0-from, a wildcard's match) opens
    // by its exact form (ListedPath), on Windows a \\?\ one.
    std::string Path;

    explicit TOperands(const TOptions& options) : Options(options) {}
};

// Sets `name` to the next operand and returns true, or returns false once
// there are none. An entry that is no usable name (empty, too long) or a
// failed read gives true with `error` set and `name` what to call it: for an
// entry, the source's name ("-" for standard input) with ErrorEntry its
// position. The names after it still follow, after a read error none.
bool NextOperand(TOperands& operands, std::string& name, std::string& error);

// True when the operands come from standard input.
bool OperandsFromStandardInput(const TOptions& options);

// "name: error" for an error of NextOperand, as coreutils words it
// ("'F':2: invalid zero-length file name").
std::string OperandErrorMessage(const TOperands& operands, const std::string& name, const std::string& error);
