-- Drives Ardour headless (ardour7-lua, "None (Dummy)" backend) for ardour_session.sh.
-- NB_STEP=create: a session with a stereo track, Nimbrale inserted, the listed parameters set
-- (NB_SET: "id=value ..." in the host's own units), a two-second take recorded from the dummy
-- backend's pink noise, and the session saved. NB_STEP=reopen: the session loaded again.
-- Both print every parameter the host shows as "param<TAB>name<TAB>value<TAB>lower<TAB>upper".
local step, dir, name = os.getenv("NB_STEP"), os.getenv("NB_SESSION_DIR"), os.getenv("NB_SESSION")
local format, uri = os.getenv("NB_FORMAT"), os.getenv("NB_PLUGIN")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
backend:set_device_name("Pink Noise")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the dummy engine did not start")

-- The plug-in's controls: plug-in parameters (VST3 parameters, LV2 control ports) and patch
-- properties (the LV2's parameters; the Lua bindings give that type no name).
local propertyAutomation = 8
local function controls(insert)
  local found = {}
  local automatable = insert:to_automatable()
  for param in automatable:all_automatable_params():iter() do
    local kind = param:type()
    if kind == ARDOUR.AutomationType.PluginAutomation or kind == propertyAutomation then
      local c = automatable:automation_control(param, false)
      if not c:isnil() then table.insert(found, c) end
    end
  end
  return found
end

local function list(tag, insert)
  for _, c in ipairs(controls(insert)) do
    print(string.format("%s\t%s\t%.9g\t%.9g\t%.9g", tag, c:name(), c:get_value(), c:lower(), c:upper()))
  end
end

-- A control's short name: "Delay" for a VST3 parameter, "delay" from an LV2 property's URI.
local function shortName(c) return (c:name():match(":([%w]+)$") or c:name()):lower() end

local function pluginOf(route)
  local proc = route:nth_plugin(0)
  assert(not proc:isnil(), "no plug-in on the track after loading")
  return proc
end

local session
if step == "create" then
  session = create_session(dir, name, 48000)
  assert(session, "could not create the session")
  local track = session:new_audio_track(2, 2, nil, 1, "FX", ARDOUR.PresentationInfo.max_order,
                                        ARDOUR.TrackMode.Normal, true):front()
  local kind = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
  local plugin = ARDOUR.LuaAPI.new_plugin(session, uri, kind, "")
  assert(not plugin:isnil(), "Ardour does not know the plug-in " .. uri)
  assert(track:add_processor_by_index(plugin, 0, nil, true) == 0, "could not insert the plug-in")
  ARDOUR.LuaAPI.usleep(200000)
  list("inserted", plugin)
  for id, value in string.gmatch(os.getenv("NB_SET") or "", "(%w+)=([-%d.e]+)") do
    local matched = false
    for _, c in ipairs(controls(plugin)) do
      if shortName(c) == id:lower() then
        c:set_value(tonumber(value), PBD.GroupControlDisposition.NoGroup)
        matched = true
      end
    end
    assert(matched, "no control named " .. id)
  end
  ARDOUR.LuaAPI.usleep(200000)
  list("set", plugin)

  track:rec_enable_control():set_value(1, PBD.GroupControlDisposition.NoGroup)
  session:maybe_enable_record(false)
  session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(2000000)
  session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  ARDOUR.LuaAPI.usleep(1000000)
  track:rec_enable_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
  -- The take plays back unchanged (no fades at its ends), half a second into the session, so
  -- that the transport's fade-in at the start of playback meets silence.
  local lead = 24000
  for r in track:playlist():region_list():iter() do
    local region = r:to_audioregion()
    region:set_fade_in_active(false)
    region:set_fade_out_active(false)
    r:set_position(Temporal.timepos_t(lead))
    session:locations():session_range_location():set(Temporal.timepos_t(0), Temporal.timepos_t(lead + r:length():samples()))
    for i = 0, region:n_channels() - 1 do print("source", i, r:source(i):to_filesource():path()) end
  end
  print("range", session:current_start_sample(), session:current_end_sample())
else
  session = load_session(dir, name)
  assert(session, "could not load the session")
  local track = session:route_by_name("FX")
  assert(not track:isnil(), "the track is missing")
  ARDOUR.LuaAPI.usleep(200000)
  local plugin = pluginOf(track)
  list("reopened", plugin)
  -- A second snapshot with the plug-in switched off: its export is the audio that the plug-in
  -- receives (after the transport's own fade-in at the start).
  assert(session:save_state("", false, false, false, false, false) == 0, "could not save")
  plugin:deactivate()
  assert(session:save_state("dry", false, false, false, false, false) == 0, "could not save")
  print("saved")
  io.flush()
  return
end
assert(session:save_state("", false, false, false, false, false) == 0, "could not save")
print("saved")
io.flush()
