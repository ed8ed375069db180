#pragma once
// Actions of the media editor form on the console state.

namespace velmora {

class StudioConsoleState;

// Returns the media form to a new, empty item: every media field takes its
// value at creation (type "movie", status "ongoing", genres ["Action"],
// quality "1080p", all other texts empty) and the editing id, the loaded
// record and the pending new id become none. Nothing happens once the console
// is gone. The saving flag and the save queue are left alone.
void resetMediaForm(StudioConsoleState& console);

}  // namespace velmora
