-- ardour7-lua script: loads the session that render.lua saved and prints the
-- value the reloaded Gramolux reports for Mode.
-- Environment: GRAMOLUX_SESSION_DIR.

local session_dir = assert (os.getenv ("GRAMOLUX_SESSION_DIR"), "GRAMOLUX_SESSION_DIR not set")

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
backend:set_device_name ("Sine Wave 1K, 1/3 Oct")
backend:set_sample_rate (48000)

local s = load_session (session_dir, "gramolux")
if not s then
  print ("FAIL cannot load the session in " .. session_dir)
  quit ()
end

local track = s:route_by_name ("Turntable")
if track:isnil () then
  print ("FAIL the track is gone after reloading")
  quit ()
end
local proc = track:nth_plugin (0)
if proc:isnil () or proc:display_name () ~= "Gramolux" then
  print ("FAIL Gramolux is gone after reloading")
  quit ()
end
local mode_index = 7
print ("RELOADED mode " .. ARDOUR.LuaAPI.get_processor_param (proc, mode_index, true))
quit ()
