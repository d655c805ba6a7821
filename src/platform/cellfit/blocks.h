// blocks.h - each 24-bit cell of a resampled picture the block of two
// colours closest to the console cells it covers (platform-internal).
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif
#include <functional>
#include <memory>

#include "platform/cellfit/cells.h"
#include "platform/core/console_model.h"

// How far a block's colour may move from its least-squares colour, as the
// resampled half cells' (resample.h): their edges are
// within an eighth of a cell of the console cells', so what is left to make
// up is small and where a cell covers three colours. Twice the half cells'
// limit shows as a faint tint at most, and comes within 1 of the designed
// picture at every size measured (e25; 1.2 at 120 x 40 with 24).
constexpr float BLOCK_TINT_LIMIT = 32;
// What DirectBlocks keeps from one call to the next: the blocks' geometry
// and the resample's tables for the size last asked for, and its scratch.
struct BlockTables {
    BlockTables();
    ~BlockTables();
    struct Tables;
    std::unique_ptr<Tables> tables;
};

// Chooses the cells of a 24-bit resampled picture of width x rows cells of
// cellHeight pixels, each exact: a held frame comes out the same and sends
// nothing, and no cell takes a colour a little off to save bytes (along a
// row, such savings showed as shifts of colour).
//
// A cell of two colours where the console cells it covers have three (or
// an edge an eighth off) leaves their means a little off; as the resample
// does for half cells, a few corrections then move each cell's two colours
// toward what gives every console cell its own mean colour again over the
// cells' parts that cover it (each colour by the mean of the errors of the
// console cells its part covers, weighted by the share), at most
// BLOCK_TINT_LIMIT from the colour the cell had.
// Work that may run at once is handed to parallel in bands of rows (the same
// cells on any number of threads), each told which of threads runs it.
using BandRunner = std::function<void(int count, const std::function<void(int band, int thread)>& band)>;
void DirectBlocks(BlockTables& state, const ConsoleModel& model, int width, int rows, int cellHeight, TerminalCell* cells,
                  const BandRunner& parallel, int threads);
