// The table mode: its key loop and the commands that edit, insert, delete and paste records.
#pragma once

void tableKeyLoop();
