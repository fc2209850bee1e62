// The boards at start: what this folder gives the shell.
#pragma once

struct PartRegistry;

// The board, ranking, news, F10 and notes views, the keyboard wizard, the block dialog, the
// instrument picker, the column-table writer and the information-items dialog; loads the
// news types.
void RegisterBoards(PartRegistry& parts);
