-- ardour7-lua script: a session with one stereo track that monitors the dummy
-- backend's sine input through Gramolux (VST3 in "Tape Stop" mode, or LV2 with
-- its defaults); saves the session, then exports a few seconds with the
-- transport rolling.
-- Environment: GRAMOLUX_PLUGIN_FORMAT (VST3 or LV2), GRAMOLUX_SESSION_DIR,
-- GRAMOLUX_EXPORT_DIR, GRAMOLUX_RENDER_SECONDS.

local session_dir = assert (os.getenv ("GRAMOLUX_SESSION_DIR"), "GRAMOLUX_SESSION_DIR not set")
local export_dir = assert (os.getenv ("GRAMOLUX_EXPORT_DIR"), "GRAMOLUX_EXPORT_DIR not set")
local render_seconds = tonumber (os.getenv ("GRAMOLUX_RENDER_SECONDS") or "5")
local format = os.getenv ("GRAMOLUX_PLUGIN_FORMAT") or "VST3"
local rate = 48000
local wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348" -- Ardour's "WAV @ session-rate"

local function fail (message)
  print ("FAIL " .. message)
  quit ()
end

-- "Sine Wave 1K, 1/3 Oct" feeds a steady sine of a few hundred Hz per channel:
-- enough cycles per gesture to see the tape stop slow it down.
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend or backend:set_device_name ("Sine Wave 1K, 1/3 Oct") ~= 0 then fail ("dummy backend unavailable") end
backend:set_sample_rate (rate)

local s = create_session (session_dir, "gramolux", rate)
if not s then fail ("cannot create a session in " .. session_dir) end

local track = s:new_audio_track (2, 2, nil, 1, "Turntable", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)

if format == "LV2" then
  -- Ardour feeds an LV2's atom input, and with it the time position, only
  -- when that input carries a MIDI stream; Gramolux's takes MIDI for MIDI
  -- learn, so the track gets a MIDI input as it would in a user's session.
  if track:input ():add_port ("", nil, ARDOUR.DataType ("midi")) ~= 0 then fail ("cannot add a MIDI input") end
end

local plugin_type = format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3
local proc = ARDOUR.LuaAPI.new_plugin (s, "Gramolux", plugin_type, "")
if proc:isnil () then fail ("Ardour does not find the Gramolux " .. format) end
if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert Gramolux") end

if format == "VST3" then
  local plugin = proc:to_insert ():plugin (0)
  print ("INFO Ardour sees " .. plugin:parameter_count () .. " parameters")
  local mode_index = 7 -- host order: the eighth parameter is "Mode"
  if plugin:parameter_label (mode_index) ~= "Mode" then fail ("parameter 8 is " .. plugin:parameter_label (mode_index) .. ", not Mode") end

  -- mode runs 0..2 in whole steps; VST3 parameters are normalised, so "Tape Stop" (1) is 0.5
  if not ARDOUR.LuaAPI.set_processor_param (proc, mode_index, 0.5) then fail ("cannot set Mode") end
  print ("INFO Mode set to " .. ARDOUR.LuaAPI.get_processor_param (proc, mode_index, true))
end

-- Ardour 7.3's headless export now and then corrupts its memory: save first,
-- so a crash during the export loses nothing that the reload needs.
if s:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
print ("INFO session saved")

local export = s:simple_export ()
export:set_folder (export_dir)
export:set_name ("render")
export:set_range (0, render_seconds * rate)
if not export:set_preset (wav_preset) then fail ("no WAV export preset") end
if not export:check_outputs () then fail ("nothing to export") end
if not export:run_export () then fail ("export failed") end
print ("INFO export finished")
-- quit at once: tearing the session down after an export is where Ardour 7.3 crashes
quit ()
