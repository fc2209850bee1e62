// The terminal's start: every folder's registration into the program's registry.
#pragma once

void RegisterParts();
