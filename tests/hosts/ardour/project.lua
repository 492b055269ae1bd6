-- ardour7-lua script: a full Gramolux project in a session, in three steps
-- (GRAMOLUX_STEP), each a fresh run of the tool as a user's separate sittings:
--   create  a stereo track monitoring the dummy backend's sine through the
--           Gramolux VST3, automation lanes for pitchAmt, mix, mode and viewMode
--           written and set to play; the session saved
--   resave  the session loaded and saved again under GRAMOLUX_SNAPSHOT
--   render  the session loaded and GRAMOLUX_RENDER_SECONDS exported with the
--           transport rolling, so the automation plays
-- Environment: GRAMOLUX_STEP, GRAMOLUX_SESSION_DIR, GRAMOLUX_LOAD (the snapshot
-- to load), GRAMOLUX_SNAPSHOT, GRAMOLUX_EXPORT_DIR, GRAMOLUX_RENDER_SECONDS.

local step = assert (os.getenv ("GRAMOLUX_STEP"), "GRAMOLUX_STEP not set")
local session_dir = assert (os.getenv ("GRAMOLUX_SESSION_DIR"), "GRAMOLUX_SESSION_DIR not set")
local rate = 48000
local wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348" -- Ardour's "WAV @ session-rate"

-- quit () ends the tool only after the script has run to its end: every step returns right after it
local function fail (message)
  print ("FAIL " .. message)
  quit ()
  error ("stopped", 0)
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if not backend or backend:set_device_name ("Sine Wave 1K, 1/3 Oct") ~= 0 then fail ("dummy backend unavailable") end
backend:set_sample_rate (rate)

-- host order of the automated parameters, and their automation: { seconds, normalised value }
-- (VST3 parameters are normalised: pitchAmt -12 ... 12, mix 0 ... 100 %, mode 0 ... 2, viewMode off/on).
-- While the transport rolls the FX chain (and with it the pitch) colours only the
-- turntable's gestures, at 0, 4, 8 and 12 s here, and mix blends them in.
local automated = {
  { name = "Pitch Amount", index = 22, points = { { 0, 0.5 }, { 5.999, 0.5 }, { 6, 1.0 }, { 9.999, 1.0 }, { 10, 0.5 } } }, -- +12 from 6 to 10 s
  { name = "Mix", index = 12, points = { { 0, 0.0 }, { 1.999, 0.0 }, { 2, 1.0 } } },                                       -- gestures heard from 2 s
  { name = "Mode", index = 7, points = { { 0, 0.0 }, { 9.999, 0.0 }, { 10, 0.5 } } },                                      -- "Tape Stop" from 10 s
  { name = "View Mode", index = 14, points = { { 0, 0.0 }, { 12.999, 0.0 }, { 13, 1.0 } } },                               -- SCRUBE from 13 s
}

if step == "create" then
  local s = create_session (session_dir, "gramolux", rate)
  if not s then fail ("cannot create a session in " .. session_dir) end
  local track = s:new_audio_track (2, 2, nil, 1, "Turntable", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
  track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
  local proc = ARDOUR.LuaAPI.new_plugin (s, "Gramolux", ARDOUR.PluginType.VST3, "")
  if proc:isnil () then fail ("Ardour does not find the Gramolux VST3") end
  if track:add_processor_by_index (proc, 0, nil, true) ~= 0 then fail ("cannot insert Gramolux") end
  local plugin = proc:to_insert ():plugin (0)
  print ("INFO Ardour sees " .. plugin:parameter_count () .. " parameters")

  for _, lane in ipairs (automated) do
    if plugin:parameter_label (lane.index) ~= lane.name then
      fail ("parameter " .. lane.index .. " is " .. plugin:parameter_label (lane.index) .. ", not " .. lane.name)
    end
    local al, cl, pd = ARDOUR.LuaAPI.plugin_automation (proc, lane.index)
    if al:isnil () then fail ("no automation lane for " .. lane.name) end
    cl:clear_list ()
    for _, point in ipairs (lane.points) do
      cl:add (Temporal.timepos_t (math.floor (point[1] * rate)), point[2], false, false)
    end
    local id = plugin:nth_parameter (lane.index, false)
    local control = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, id), false)
    if control:isnil () then fail ("no automation control for " .. lane.name) end
    control:set_automation_state (ARDOUR.AutoState.Play)
    print ("INFO automation of " .. lane.name .. ": " .. cl:size () .. " points")
  end
  if s:save_state ("", false, false, false, false, false) ~= 0 then fail ("cannot save the session") end
  print ("SAVED")
  quit ()
  return
end

local load = os.getenv ("GRAMOLUX_LOAD") or "gramolux"
local s = load_session (session_dir, load)
if not s then fail ("cannot load the session " .. load .. " in " .. session_dir) end
local track = s:route_by_name ("Turntable")
if track:isnil () then fail ("the track is gone after reloading") end
local proc = track:nth_plugin (0)
if proc:isnil () or proc:display_name () ~= "Gramolux" then fail ("Gramolux is gone after reloading") end

if step == "resave" then
  local snapshot = assert (os.getenv ("GRAMOLUX_SNAPSHOT"), "GRAMOLUX_SNAPSHOT not set")
  if s:save_state (snapshot, false, false, false, false, false) ~= 0 then fail ("cannot save the session as " .. snapshot) end
  print ("SAVED " .. snapshot)
  quit ()
  return
end

if step == "render" then
  local export_dir = assert (os.getenv ("GRAMOLUX_EXPORT_DIR"), "GRAMOLUX_EXPORT_DIR not set")
  local render_seconds = tonumber (os.getenv ("GRAMOLUX_RENDER_SECONDS") or "14")
  for _, lane in ipairs (automated) do
    local al, cl = ARDOUR.LuaAPI.plugin_automation (proc, lane.index)
    if al:isnil () or cl:size () ~= #lane.points then fail ("the automation of " .. lane.name .. " did not come back") end
    local id = proc:to_insert ():plugin (0):nth_parameter (lane.index, false)
    local control = proc:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, id), false)
    if control:automation_state () ~= ARDOUR.AutoState.Play then fail ("the automation of " .. lane.name .. " is not set to play") end
  end
  -- the saved project has the plug-in off and the turntable at depth 0; for
  -- listening it is switched on, at full depth, its gestures on the bar grid
  -- ("1/8 D" every "2 BARS": at 0, 4, 8 and 12 s at 120 BPM)
  for _, setting in ipairs ({ { 0, 1.0 }, { 3, 1.0 }, { 4, 1.0 }, { 8, 1.0 } }) do
    if not ARDOUR.LuaAPI.set_processor_param (proc, setting[1], setting[2]) then fail ("cannot set parameter " .. setting[1]) end
  end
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
  return
end

fail ("unknown step " .. step)
