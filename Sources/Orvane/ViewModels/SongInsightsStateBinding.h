#pragma once

class AppState;
class SongInsightsViewModel;

namespace SongInsightsStateBinding {

// Hands the central state's song insight to the panel as the full player
// shows it: the response, its error text and the loading flag follow the
// published fields; "重试" loads again by force and the feedback sheet sends
// through the central state. The share action is the owner's to set. The
// connections end with either object.
void bind(SongInsightsViewModel &model, AppState &state);

} // namespace SongInsightsStateBinding
