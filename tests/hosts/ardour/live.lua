-- ardour7-lua script: Gramolux played from a MIDI region, in the normal mode
-- and in Low Latency side by side, against a dry reference, in one run:
--   A noise region (ACE Noise bounced on a scratch track) is laid on three
--   audio tracks: "Dry", and "Normal" and "Low" with Gramolux (VST3) on each.
--   A MIDI track "Pads" holds a region of tape-stop notes (D3) and feeds the
--   MIDI input of both Gramolux tracks, which hear their input and their disk
--   together ("Cue"). The master bus gets a third channel: "Dry", "Normal" and
--   "Low" each go to one of its channels alone.
--   Trigger and Low Latency are no host parameters, so each plug-in's state
--   comes in through the session file: the session is saved and closed,
--   ardour-state.py writes the two states into it, and it is loaded again and
--   exported. Ardour 7.3 crashes or hangs when a session is torn down after an
--   export, so the tool quits right after it.
-- Environment: GRAMOLUX_SCRIPTS (tests/hosts), GRAMOLUX_SESSION_DIR,
-- GRAMOLUX_EXPORT_DIR, GRAMOLUX_RENDER_SECONDS, GRAMOLUX_STATE_DIR (normal.bin
-- and low.bin: the plug-in's state in each mode), GRAMOLUX_EXPORT_PRESET (the
-- export preset's ID: 32-bit float WAV, no dither).
-- Prints "INFO latency TRACK N" (what Ardour reports for each plug-in) and
-- "INFO exported" once the export is written.

local session_dir = assert (os.getenv ("GRAMOLUX_SESSION_DIR"), "GRAMOLUX_SESSION_DIR not set")
local export_dir = assert (os.getenv ("GRAMOLUX_EXPORT_DIR"), "GRAMOLUX_EXPORT_DIR not set")
local state_dir = assert (os.getenv ("GRAMOLUX_STATE_DIR"), "GRAMOLUX_STATE_DIR not set")
local state_tool = assert (os.getenv ("GRAMOLUX_SCRIPTS"), "GRAMOLUX_SCRIPTS not set") .. "/ardour-state.py"
local export_preset = assert (os.getenv ("GRAMOLUX_EXPORT_PRESET"), "GRAMOLUX_EXPORT_PRESET not set")
local render_seconds = tonumber (os.getenv ("GRAMOLUX_RENDER_SECONDS") or "3")
local rate = 48000
-- the master bus's channel of each track, and the state of its Gramolux
local tracks = { { name = "Dry", channel = 1 }, { name = "Normal", channel = 2, state = "normal" },
                 { name = "Low", channel = 3, state = "low" } }
-- D3 fires a tape stop; { beat, length in beats } at Ardour's default 120 BPM.
-- The last note is let go half-way through its gesture ("1/4" long).
local tape_stop_note = 62
local notes = { { 1, 1 }, { 3, 1 }, { 5, 0.5 } }

local function fail (message)
  print ("FAIL " .. message)
  quit ()
  error ("stopped", 0)
end

-- One processing thread: with several, Ardour 7.3 now and then runs the
-- plug-in tracks before the MIDI track that feeds them, and the notes are lost.
ARDOUR.config ():set_processor_usage (1)
-- silent inputs: everything heard comes from the regions
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend or backend:set_device_name ("Silence") ~= 0 then fail ("dummy backend unavailable") end
backend:set_sample_rate (rate)

local s = create_session (session_dir, "gramolux", rate)
if not s then fail ("cannot create a session in " .. session_dir) end
local function new_track (name)
  return s:new_audio_track (1, 1, nil, 1, name, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
end
local audio, midi = ARDOUR.DataType ("audio"), ARDOUR.DataType ("midi")

-- the noise region: ACE Noise's output bounced from an empty track
local source = new_track ("Source")
local noise = ARDOUR.LuaAPI.new_luaproc (s, "ACE Noise")
if noise:isnil () or source:add_processor_by_index (noise, 0, nil, true) ~= 0 then fail ("cannot insert ACE Noise") end
local region = source:bounce_range (0, render_seconds * rate, ARDOUR.InterThreadInfo (), source:main_outs (), false, "noise", false)
if region:isnil () then fail ("cannot bounce the noise") end
source:remove_processor (noise, nil, true)

-- the MIDI region: Ardour's Lua makes one only by bouncing, here an empty MIDI track's range
local one_midi = ARDOUR.ChanCount (midi, 1)
local pads = s:new_midi_track (one_midi, one_midi, false, ARDOUR.PluginInfo (), nil, nil, 1, "Pads",
                               ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
local pad_region = pads:bounce_range (0, render_seconds * rate, ARDOUR.InterThreadInfo (), pads:main_outs (), false, "pads", false)
if pad_region:isnil () then fail ("cannot make a MIDI region") end
local model = pad_region:to_midiregion ():midi_source (0):model ()
local function beats (x) -- Ardour counts 1920 ticks to the beat
  return Temporal.Beats (math.floor (x), math.floor ((x % 1) * 1920 + 0.5))
end
local command = model:new_note_diff_command ("tape stops")
for _, note in ipairs (notes) do
  command:add (ARDOUR.LuaAPI.new_noteptr (0, beats (note[1]), beats (note[2]), tape_stop_note, 100))
end
model:apply_command (s, command)
pads:playlist ():add_region (pad_region, Temporal.timepos_t (0), 1, false, 0, 0, false)

for _, t in ipairs (tracks) do
  local track = new_track (t.name)
  track:playlist ():add_region (region, Temporal.timepos_t (0), 1, false, 0, 0, false)
  if t.state then
    local proc = ARDOUR.LuaAPI.new_plugin (s, "Gramolux", ARDOUR.PluginType.VST3, "")
    if proc:isnil () then fail ("Ardour does not find the Gramolux VST3") end
    if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert Gramolux") end
    if track:input ():add_port ("", nil, midi) ~= 0 then fail ("cannot add a MIDI input") end
    track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorCue, PBD.GroupControlDisposition.NoGroup)
  end
end
local master = s:master_out ()
-- (its outputs follow its inputs)
master:input ():add_port ("", nil, audio)
if master:input ():n_ports ():n_audio () ~= 3 or master:output ():n_ports ():n_audio () ~= 3 then
  fail ("cannot give the master bus a third channel")
end
-- with three channels Ardour pans the master bus over all of them: pass them through instead
master:panner_shell ():set_bypassed (true)

-- Wired once Ardour's own automatic connections are made (it makes them a
-- moment after a track is added), and saved with the session, so that the
-- latencies are settled when the session is loaded.
ARDOUR.LuaAPI.usleep (500000)
source:output ():audio (0):disconnect_all ()
pads:output ():midi (0):disconnect_all ()
for _, t in ipairs (tracks) do
  local track = s:route_by_name (t.name)
  local out = track:output ():audio (0)
  out:disconnect_all ()
  if out:connect (master:input ():audio (t.channel - 1):name ()) ~= 0 then fail ("cannot connect " .. t.name) end
  track:input ():audio (0):disconnect_all ()
  if t.state and track:input ():midi (0):connect (pads:output ():midi (0):name ()) ~= 0 then
    fail ("cannot connect the pads to " .. t.name)
  end
end

if s:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
close_session ()
for _, t in ipairs (tracks) do
  if t.state then
    local put = string.format ("python3 '%s' put '%s/gramolux.ardour' '%s/%s.bin' '%s'", state_tool, session_dir, state_dir,
                               t.state, t.name)
    if not os.execute (put) then fail ("cannot put the " .. t.state .. " state into the session") end
  end
end

s = load_session (session_dir, "gramolux")
if not s then fail ("cannot load the session again") end
for _, t in ipairs (tracks) do
  local track = s:route_by_name (t.name)
  if t.state then
    if not track:input ():midi (0):connected () then fail ("the pads no longer reach " .. t.name) end
    print ("INFO latency " .. t.name .. " " .. track:nth_plugin (0):signal_latency ())
  end
end
-- Ardour prepares a MIDI track's playback in its butler thread after loading;
-- an export that starts before that plays no notes at all
ARDOUR.LuaAPI.usleep (3000000)

local export = s:simple_export ()
export:set_folder (export_dir)
export:set_name ("live")
export:set_range (0, render_seconds * rate)
if not export:set_preset (export_preset) then fail ("no float WAV export preset") end
if not export:check_outputs () then fail ("nothing to export") end
if not export:run_export () then fail ("export failed") end
print ("INFO exported")
-- quit at once: tearing the session down after an export is where Ardour 7.3 crashes
quit ()
