-- Lurn: the functions through which a station writes to the café's server.
--
-- A station's role is only as secret as the customer's account it runs in,
-- so it owns no right on any table: it reports its state, its sessions and
-- its answers through these functions, which run as the tables' owner, take
-- the station from the role, check every value and keep the takings sound
-- (a session's start never moves, its cost never goes down, an ended session
-- never changes, end_reason only moves forward).
--
-- The schema's version 5 (version 3 made the functions, version 4 adds the
-- station service's facts: the face's absence and the desktop it ended;
-- version 5 the tickets the counter sells and a station redeems, the
-- states of a start that waits for the customer's login, the payments the
-- counter takes, open sessions with the station's rates, and a code with
-- each refusal that the counter shows in its own language).
-- Lurn runs this file itself when one role
-- owns the database (the shared-role mode); lurn-server-setup.sql includes
-- it for a server with per-station roles. Every refusal raises a message
-- that begins with "lurn:", with SQLSTATE 42501 (another station's row or
-- name), 22023 / 22003 / 22008 / 22001 (a value out of its range) or 23514
-- (a change the rules forbid).

CREATE TABLE IF NOT EXISTS station_roles (
    role name PRIMARY KEY,
    station text UNIQUE NOT NULL);

-- Version 4: what the station service saw of its face (Lurn in the
-- customer's session). A session's seconds without it are time a customer
-- ran with no clock on the screen, or with the face killed; the desktop the
-- service ended at the time's end, and whether every process of it went.
-- NULL where nobody said: a station without the service.
ALTER TABLE sessions ADD COLUMN IF NOT EXISTS face_absent_seconds integer;
ALTER TABLE sessions ADD COLUMN IF NOT EXISTS desktop_ended_at timestamptz;
ALTER TABLE sessions ADD COLUMN IF NOT EXISTS desktop_all_gone boolean;
ALTER TABLE stations ADD COLUMN IF NOT EXISTS face_present boolean;

-- Version 5: the refusals' codes. A station's refusal keeps its Spanish
-- words in answer (for whoever reads the table) and a short code, such as
-- no_countdown or out_of_range, that the counter translates.
ALTER TABLE commands ADD COLUMN IF NOT EXISTS answer_code text;
ALTER TABLE commands DROP CONSTRAINT IF EXISTS commands_answer_code_form;
ALTER TABLE commands ADD CONSTRAINT commands_answer_code_form
    CHECK (answer_code ~ '^[a-z_]{1,40}$');
-- The answer takes the code as a new trailing argument: the four-argument
-- function goes, and older stations' calls still reach the new one.
DROP FUNCTION IF EXISTS lurn_answer_command(text, uuid, text, text);

-- Version 5: tickets. The counter sells a code for some seconds of time; a
-- customer types it at a station's login screen, and the station redeems it
-- once. Only a hash of the code is kept, and no station's role reads the
-- table: a customer holding the station's password learns no code from it.
-- The state says sold, used or lapsed; a sold ticket past its expiry is
-- lapsed whether or not the row has been marked yet.
CREATE TABLE IF NOT EXISTS tickets (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    code_hash bytea UNIQUE NOT NULL,
    seconds integer NOT NULL CHECK (seconds BETWEEN 1 AND 86399),
    created_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz NOT NULL,
    sold_by text NOT NULL DEFAULT session_user,
    used_at timestamptz,
    used_by_station text,
    state text NOT NULL DEFAULT 'sold' CHECK (state IN ('sold', 'used', 'lapsed')));
CREATE INDEX IF NOT EXISTS tickets_by_creation ON tickets (created_at);

-- Version 5: a station under the station service with its login gate says
-- when a start waits for the customer's login (waiting) and when nobody came
-- and it was given up (lapsed, the seat free again).
ALTER TABLE stations DROP CONSTRAINT IF EXISTS stations_state_check;
ALTER TABLE stations ADD CONSTRAINT stations_state_check
    CHECK (state IN ('idle', 'running', 'warning', 'ended', 'stopped', 'waiting', 'lapsed'));

-- Each station's wrong codes in the current minute: past a few, its next
-- codes are refused without being looked up, so guessing goes no faster than
-- that however fast a station asks.
CREATE TABLE IF NOT EXISTS ticket_guesses (
    station text PRIMARY KEY,
    minute_start timestamptz NOT NULL,
    wrong integer NOT NULL);

-- Version 5: payments. What the counter took for a session, a row of its
-- own: by default the session's cost, or another amount with a reason (a
-- discount, a customer short of change). Written by the counter alone, in
-- its own name and at the server's time (lurn-server-setup.sql's policy);
-- no station's role reads or writes it, so a station can neither forge nor
-- hide what was charged. Several rows for one session add up (a customer
-- who pays in two goes).
CREATE TABLE IF NOT EXISTS payments (
    id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    session_id uuid NOT NULL,
    station text NOT NULL CHECK (length(station) BETWEEN 1 AND 64),
    amount bigint NOT NULL CHECK (amount >= 0),
    session_cost bigint NOT NULL CHECK (session_cost >= 0),
    reason text CHECK (length(reason) <= 500),
    charged_by text NOT NULL DEFAULT session_user,
    charged_at timestamptz NOT NULL DEFAULT now());
ALTER TABLE payments DROP CONSTRAINT IF EXISTS payments_reason_when_other;
ALTER TABLE payments ADD CONSTRAINT payments_reason_when_other
    CHECK (amount = session_cost OR length(btrim(reason)) > 0);
CREATE INDEX IF NOT EXISTS payments_by_session ON payments (session_id);
CREATE INDEX IF NOT EXISTS payments_by_time ON payments (charged_at);
-- Version 5: open sessions. A session started from the counter may have no
-- planned length: it counts up until a stop and is priced by the time it ran
-- (open_ended); its planned_seconds is 0. The station's row says so too, and
-- carries the station's two rates (rate1, rate2: its rate fields, NULL when a
-- field holds no rate) for the counter to show. The writers below take them
-- as trailing arguments that default to NULL, so that an older program still
-- calls them; their earlier forms are dropped, as two overloads would make
-- its call ambiguous.
ALTER TABLE sessions ADD COLUMN IF NOT EXISTS open_ended boolean NOT NULL DEFAULT false;
ALTER TABLE stations ADD COLUMN IF NOT EXISTS open_ended boolean NOT NULL DEFAULT false;
ALTER TABLE stations ADD COLUMN IF NOT EXISTS rate1 integer;
ALTER TABLE stations ADD COLUMN IF NOT EXISTS rate2 integer;
DROP FUNCTION IF EXISTS lurn_write_station(text, text, text, text, uuid, timestamptz, integer,
    double precision, integer, bigint, boolean);
DROP FUNCTION IF EXISTS lurn_write_session(uuid, text, timestamptz, timestamptz, integer,
    integer, bigint, text, timestamptz, integer, timestamptz, boolean);

-- Version 3's writers are replaced by ones with the service's facts as
-- trailing arguments that default to NULL, so that a program of version 3
-- still calls them as before. Two overloads would make its call ambiguous.
DROP FUNCTION IF EXISTS lurn_write_station(text, text, text, text, uuid, timestamptz, integer,
    double precision, integer, bigint);
DROP FUNCTION IF EXISTS lurn_write_session(uuid, text, timestamptz, timestamptz, integer,
    integer, bigint, text, timestamptz);

-- The station of the role asking; nothing for any other role. It runs as the
-- owner, so that stations need no right on station_roles.
CREATE OR REPLACE FUNCTION lurn_station_name() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS
$$SELECT station FROM public.station_roles WHERE role = session_user$$;

-- The station a call speaks for: the one tied to the role that logged in, and
-- the name the caller gives must be that one. A role tied to no station (the
-- shared-role mode's owner) speaks for the name it gives; a member of
-- lurn_station tied to none speaks for nobody.
CREATE OR REPLACE FUNCTION lurn_caller_station(claimed text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS
$$
DECLARE
    tied text := (SELECT station FROM public.station_roles WHERE role = session_user);
BEGIN
    IF tied IS NOT NULL THEN
        IF claimed IS DISTINCT FROM tied THEN
            RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = format(
                'lurn: the role %s is the station %s, not %s', session_user, tied, claimed);
        END IF;
        RETURN tied;
    END IF;
    IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'lurn_station')
       AND pg_has_role(session_user, 'lurn_station', 'MEMBER') THEN
        RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = format(
            'lurn: the role %s is tied to no station (see lurn_add_station)', session_user);
    END IF;
    IF claimed IS NULL OR length(claimed) NOT BETWEEN 1 AND 64 THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = 'lurn: a station''s name is 1 to 64 characters';
    END IF;
    RETURN claimed;
END
$$;

-- The countdown's numbers as the program can make them: a length within a
-- day, a rate of the rate fields' range, and a cost between nothing and the
-- whole length at that rate (rounded half away from zero, as the program
-- prices it). A NULL is not checked (an idle station has no numbers).
CREATE OR REPLACE FUNCTION lurn_check_numbers(planned integer, rate integer, cost bigint)
    RETURNS void LANGUAGE plpgsql IMMUTABLE SET search_path = pg_catalog, public AS
$$
BEGIN
    IF planned IS NOT NULL AND planned NOT BETWEEN 0 AND 86399 THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: planned_seconds %s is not within 0 and 86399', planned);
    END IF;
    IF rate IS NOT NULL AND rate NOT BETWEEN 1 AND 100000 THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: rate_per_hour %s is not within 1 and 100000', rate);
    END IF;
    IF cost IS NOT NULL AND cost < 0 THEN
        RAISE EXCEPTION USING ERRCODE = '22003',
            MESSAGE = format('lurn: cost %s is negative', cost);
    END IF;
    IF cost IS NOT NULL AND planned IS NOT NULL AND rate IS NOT NULL
       AND cost > round(planned::numeric * rate / 3600) THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: cost %s is more than %s seconds at %s an hour', cost, planned, rate);
    END IF;
END
$$;

-- A time a station may write: finite, and not past tomorrow (a clock far
-- ahead, or a forged row meant to sort after everything). A time long past
-- is let through: a PC whose clock battery died still reports its state.
CREATE OR REPLACE FUNCTION lurn_check_time(what text, t timestamptz) RETURNS void
    LANGUAGE plpgsql STABLE SET search_path = pg_catalog, public AS
$$
BEGIN
    IF t IS NOT NULL AND (NOT isfinite(t) OR t > now() + interval '1 day') THEN
        RAISE EXCEPTION USING ERRCODE = '22008',
            MESSAGE = format('lurn: %s %s is not a time a station can write', what, t);
    END IF;
END
$$;

-- The schema's version, for a role that may read no table.
CREATE OR REPLACE FUNCTION lurn_schema_version() RETURNS integer
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS
$$SELECT coalesce(max(version), 0) FROM public.schema_version$$;

-- The station's row: its state now, written at every change and every 15 s.
-- ends_at is the server's now() plus the time left by the station's own
-- countdown, so a station's wrong clock does not show.
CREATE OR REPLACE FUNCTION lurn_write_station(station_name text, host_name text,
        program_version text, new_state text, new_session uuid, new_started_at timestamptz,
        new_planned integer, seconds_left double precision, new_rate integer, new_cost bigint,
        new_face_present boolean DEFAULT NULL, new_rate1 integer DEFAULT NULL,
        new_rate2 integer DEFAULT NULL, new_open_ended boolean DEFAULT NULL)
    RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS
$$
DECLARE
    me text := public.lurn_caller_station(station_name);
    open_session boolean := coalesce(new_open_ended, false);
BEGIN
    IF length(host_name) > 255 OR length(program_version) > 64 THEN
        RAISE EXCEPTION USING ERRCODE = '22001',
            MESSAGE = 'lurn: a host name is at most 255 characters, a version 64';
    END IF;
    IF new_state IS NULL OR new_state NOT IN ('idle', 'running', 'warning', 'ended', 'stopped',
                                              'waiting', 'lapsed') THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = format('lurn: %s is not a station''s state', new_state);
    END IF;
    PERFORM public.lurn_check_time('started_at', new_started_at);
    IF seconds_left IS NOT NULL AND NOT (seconds_left >= 0 AND seconds_left <= 86400) THEN
        RAISE EXCEPTION USING ERRCODE = '22003',
            MESSAGE = format('lurn: %s seconds left is not within a day', seconds_left);
    END IF;
    IF new_rate1 NOT BETWEEN 1 AND 100000 OR new_rate2 NOT BETWEEN 1 AND 100000 THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: the rates %s and %s are not within 1 and 100000', new_rate1, new_rate2);
    END IF;
    IF open_session THEN
        -- Version 5: open sessions. Nothing planned, no time left; what it
        -- has cost so far is within a day at its rate.
        IF new_planned IS NOT NULL OR seconds_left IS NOT NULL THEN
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = 'lurn: an open session has no planned length nor time left';
        END IF;
        PERFORM public.lurn_check_numbers(86399, new_rate, new_cost);
    ELSE
        PERFORM public.lurn_check_numbers(new_planned, new_rate, new_cost);
    END IF;
    INSERT INTO public.stations AS s (station, host, lurn_version, state, session_id,
            started_at, planned_seconds, ends_at, rate_per_hour, cost, face_present,
            rate1, rate2, open_ended, updated_at)
        VALUES (me, coalesce(host_name, ''), coalesce(program_version, ''), new_state,
            new_session, new_started_at, new_planned,
            now() + make_interval(secs => seconds_left), new_rate, new_cost, new_face_present,
            new_rate1, new_rate2, open_session, now())
        ON CONFLICT (station) DO UPDATE SET host = excluded.host,
            lurn_version = excluded.lurn_version, state = excluded.state,
            session_id = excluded.session_id, started_at = excluded.started_at,
            planned_seconds = excluded.planned_seconds, ends_at = excluded.ends_at,
            rate_per_hour = excluded.rate_per_hour, cost = excluded.cost,
            face_present = excluded.face_present, rate1 = excluded.rate1,
            rate2 = excluded.rate2, open_ended = excluded.open_ended, updated_at = now();
    PERFORM pg_notify('lurn_stations', me);
END
$$;

-- One session record, sent again at every change: a new one is added, a
-- known one of the same station moves forward only. A cost lower than the
-- one stored is kept at the stored one rather than refused: the operator may
-- choose the cheaper rate in the middle of a session, and a refusal would set
-- the whole record aside, so that the server never learnt how the session
-- ended. The takings never go down from a station; a discount is given at
-- the counter.
CREATE OR REPLACE FUNCTION lurn_write_session(session uuid, station_name text,
        new_started_at timestamptz, new_ended_at timestamptz, new_planned integer,
        new_rate integer, new_cost bigint, new_reason text, new_last_seen timestamptz,
        absent_seconds integer DEFAULT NULL, new_desktop_ended_at timestamptz DEFAULT NULL,
        all_gone boolean DEFAULT NULL, new_open_ended boolean DEFAULT NULL)
    RETURNS void LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS
$$
DECLARE
    me text := public.lurn_caller_station(station_name);
    old public.sessions;
    open_session boolean := coalesce(new_open_ended, false);
BEGIN
    IF session IS NULL OR new_started_at IS NULL OR new_last_seen IS NULL
       OR new_planned IS NULL OR new_rate IS NULL OR new_cost IS NULL THEN
        RAISE EXCEPTION USING ERRCODE = '22004', MESSAGE = 'lurn: a session''s value is missing';
    END IF;
    IF new_reason IS NULL
       OR new_reason NOT IN ('running', 'time_up', 'stopped', 'closed', 'interrupted') THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = format('lurn: %s is not a session''s end', new_reason);
    END IF;
    PERFORM public.lurn_check_time('started_at', new_started_at);
    PERFORM public.lurn_check_time('ended_at', new_ended_at);
    PERFORM public.lurn_check_time('last_seen_at', new_last_seen);
    IF (new_reason = 'running') <> (new_ended_at IS NULL) THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = 'lurn: a running session has no end, an ended one has one';
    END IF;
    IF new_ended_at NOT BETWEEN new_started_at AND new_started_at + interval '1 day'
       OR new_last_seen < new_started_at THEN
        RAISE EXCEPTION USING ERRCODE = '22008',
            MESSAGE = 'lurn: a session ends within a day after its start';
    END IF;
    IF open_session THEN
        -- Version 5: open sessions. Nothing is planned, and the cost is
        -- within the time run (to its end, or to when it was last seen) at
        -- its rate, a second's grace for the rounding of the two clocks.
        IF new_planned <> 0 THEN
            RAISE EXCEPTION USING ERRCODE = '22023',
                MESSAGE = 'lurn: an open session has no planned length';
        END IF;
        PERFORM public.lurn_check_numbers(0, new_rate, NULL);
        IF new_cost < 0 OR new_cost > round((extract(epoch FROM
               coalesce(new_ended_at, new_last_seen) - new_started_at) + 1) * new_rate / 3600) THEN
            RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
                'lurn: cost %s is not within the open session''s time at %s an hour',
                new_cost, new_rate);
        END IF;
    ELSE
        PERFORM public.lurn_check_numbers(new_planned, new_rate, new_cost);
    END IF;
    PERFORM public.lurn_check_time('desktop_ended_at', new_desktop_ended_at);
    IF absent_seconds IS NOT NULL AND absent_seconds NOT BETWEEN 0 AND 86400 THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: %s seconds without the face is not within a day', absent_seconds);
    END IF;
    IF new_desktop_ended_at IS NOT NULL AND (new_desktop_ended_at < new_started_at
       OR all_gone IS NULL) THEN
        RAISE EXCEPTION USING ERRCODE = '22023', MESSAGE =
            'lurn: a desktop is ended after the session''s start, saying whether all of it went';
    END IF;

    INSERT INTO public.sessions (id, station, started_at, ended_at, planned_seconds,
            rate_per_hour, cost, end_reason, last_seen_at, face_absent_seconds,
            desktop_ended_at, desktop_all_gone, open_ended)
        VALUES (session, me, new_started_at, new_ended_at, new_planned, new_rate, new_cost,
            new_reason, new_last_seen, absent_seconds, new_desktop_ended_at,
            CASE WHEN new_desktop_ended_at IS NOT NULL THEN all_gone END, open_session)
        ON CONFLICT (id) DO NOTHING;
    IF FOUND THEN
        RETURN;
    END IF;
    SELECT * INTO old FROM public.sessions s WHERE s.id = session FOR UPDATE;
    IF old.station <> me THEN
        RAISE EXCEPTION USING ERRCODE = '42501', MESSAGE = format(
            'lurn: the session %s is of another station, not %s', session, me);
    END IF;
    IF old.open_ended <> open_session THEN
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = format(
            'lurn: the session %s is %s and stays so', session,
            CASE WHEN old.open_ended THEN 'open' ELSE 'a countdown' END);
    END IF;
    new_cost := greatest(new_cost, old.cost);
    -- The service's facts only grow: the seconds without the face never go
    -- down, and a desktop once ended stays as it was ended. NULL keeps them.
    absent_seconds := greatest(absent_seconds, old.face_absent_seconds);
    IF old.desktop_ended_at IS NOT NULL OR new_desktop_ended_at IS NULL THEN
        new_desktop_ended_at := old.desktop_ended_at;
        all_gone := old.desktop_all_gone;
    END IF;
    -- Version 5: a session whose time was up goes on when the counter adds
    -- time (a customer who stays): the same session, running again, with a
    -- longer planned time; its start and its cost move as for any running one.
    IF old.end_reason = 'time_up' AND new_reason <> 'time_up'
       AND new_planned > old.planned_seconds THEN
        old.end_reason := 'running';
    END IF;
    IF old.end_reason <> 'running' THEN
        -- The same state sent again is no change; an ended session still
        -- learns the service's facts, which come after its end.
        IF (old.started_at, old.ended_at, old.planned_seconds, old.rate_per_hour, old.cost,
            old.end_reason, old.last_seen_at) IS NOT DISTINCT FROM
           (new_started_at, new_ended_at, new_planned, new_rate, new_cost, new_reason,
            new_last_seen) THEN
            UPDATE public.sessions SET face_absent_seconds = absent_seconds,
                    desktop_ended_at = new_desktop_ended_at, desktop_all_gone = all_gone
                WHERE id = session AND (face_absent_seconds, desktop_ended_at, desktop_all_gone)
                    IS DISTINCT FROM (absent_seconds, new_desktop_ended_at, all_gone);
            RETURN;
        END IF;
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = format(
            'lurn: the session %s has ended (%s) and never changes', session, old.end_reason);
    END IF;
    IF new_started_at <> old.started_at THEN
        RAISE EXCEPTION USING ERRCODE = '23514',
            MESSAGE = format('lurn: the start of the session %s never moves', session);
    END IF;
    UPDATE public.sessions SET ended_at = new_ended_at, planned_seconds = new_planned,
            rate_per_hour = new_rate, cost = new_cost, end_reason = new_reason,
            last_seen_at = new_last_seen, face_absent_seconds = absent_seconds,
            desktop_ended_at = new_desktop_ended_at, desktop_all_gone = all_gone
        WHERE id = session;
END
$$;

-- The station's orders still pending, oldest first. Whether one has expired,
-- and the time it has left, come from the server's clock.
CREATE OR REPLACE FUNCTION lurn_pending_commands(station_name text)
    RETURNS TABLE (id uuid, kind text, hours integer, minutes integer, seconds integer,
                   second_rate boolean, warn_minutes integer, add_minutes integer,
                   message text, issued_by text, issued_at timestamptz, expired boolean,
                   ms_left bigint, station text)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS
$$
DECLARE
    me text := public.lurn_caller_station(station_name);
BEGIN
    RETURN QUERY
        SELECT c.id, c.kind, c.hours, c.minutes, c.seconds, c.second_rate, c.warn_minutes,
               c.add_minutes, c.message, c.issued_by, c.issued_at, c.expires_at <= now(),
               floor(extract(epoch FROM c.expires_at - now()) * 1000)::bigint, c.station
        FROM public.commands c
        WHERE c.station = me AND c.state = 'pending'
        ORDER BY c.issued_at, c.id;
END
$$;

-- The station's answer to one of its pending orders; false when it was not
-- pending (answered before).
CREATE OR REPLACE FUNCTION lurn_answer_command(station_name text, command uuid, outcome text,
        why text, answer_code text DEFAULT NULL)
    RETURNS boolean LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS
$$
DECLARE
    me text := public.lurn_caller_station(station_name);
BEGIN
    IF outcome IS NULL OR outcome NOT IN ('done', 'refused', 'expired') THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = format('lurn: %s is not an answer', outcome);
    END IF;
    IF length(why) > 500 THEN
        RAISE EXCEPTION USING ERRCODE = '22001', MESSAGE = 'lurn: an answer is at most 500 characters';
    END IF;
    IF answer_code IS NOT NULL AND answer_code !~ '^[a-z_]{1,40}$' THEN
        RAISE EXCEPTION USING ERRCODE = '22023',
            MESSAGE = 'lurn: a refusal''s code is 1 to 40 small letters or underscores';
    END IF;
    UPDATE public.commands c SET state = outcome, answered_at = now(), answer = why,
            answer_code = lurn_answer_command.answer_code
        WHERE c.id = command AND c.station = me AND c.state = 'pending';
    RETURN FOUND;
END
$$;

-- A code as the customer may type it (spaces, a dash, small letters) to
-- the hash the table keeps.
CREATE OR REPLACE FUNCTION lurn_ticket_hash(code text) RETURNS bytea
    LANGUAGE sql IMMUTABLE SET search_path = pg_catalog, public AS
$$SELECT sha256(convert_to(upper(regexp_replace(code, '[\s-]', '', 'g')), 'UTF8'))$$;

-- The counter sells a ticket: a code of ten characters from an alphabet
-- without look-alikes (no 0/O, 1/I/L), 50 random bits, valid for valid_for.
-- The code itself is returned once and kept nowhere.
CREATE OR REPLACE FUNCTION lurn_sell_ticket(ticket_seconds integer, valid_for interval)
    RETURNS text LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, public AS
$$
DECLARE
    alphabet constant text := '23456789ABCDEFGHJKLMNPQRSTUVWXYZ';
    random bytea;
    code text;
BEGIN
    IF ticket_seconds IS NULL OR ticket_seconds NOT BETWEEN 1 AND 86399 THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: a ticket of %s seconds is not within 1 and 86399', ticket_seconds);
    END IF;
    IF valid_for IS NULL OR valid_for < interval '1 minute' OR valid_for > interval '366 days' THEN
        RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = format(
            'lurn: a ticket valid for %s is not within a minute and a year', valid_for);
    END IF;
    -- Sold ones past their expiry are marked as they are, while here.
    UPDATE public.tickets SET state = 'lapsed' WHERE state = 'sold' AND expires_at <= now();
    LOOP
        -- A version 4 uuid's random bytes (6 and 8 hold its version and
        -- variant); 32 divides 256, so each character is drawn evenly.
        random := uuid_send(gen_random_uuid());
        code := '';
        FOR i IN 0 .. 15 LOOP
            CONTINUE WHEN i IN (6, 7, 8);
            EXIT WHEN length(code) = 10;
            code := code || substr(alphabet, get_byte(random, i) % 32 + 1, 1);
        END LOOP;
        BEGIN
            INSERT INTO public.tickets (code_hash, seconds, expires_at)
                VALUES (public.lurn_ticket_hash(code), ticket_seconds, now() + valid_for);
            RETURN code;
        EXCEPTION WHEN unique_violation THEN
            -- The same code drawn twice: another one.
        END;
    END LOOP;
END
$$;

-- A station redeems a code typed at its login screen: the ticket's seconds,
-- once; NULL for a code used before, lapsed or never sold (the customer is
-- told the same for each). After five wrong codes within a minute the
-- station's next ones are refused (SQLSTATE 54000) without being looked up,
-- until the minute is over.
CREATE OR REPLACE FUNCTION lurn_redeem_ticket(station_name text, code text)
    RETURNS integer LANGUAGE plpgsql VOLATILE SECURITY DEFINER
    SET search_path = pg_catalog, public AS
$$
DECLARE
    me text := public.lurn_caller_station(station_name);
    guesses public.ticket_guesses;
    granted integer;
BEGIN
    INSERT INTO public.ticket_guesses (station, minute_start, wrong) VALUES (me, now(), 0)
        ON CONFLICT (station) DO NOTHING;
    -- Held until the end: a station's codes are judged one at a time.
    SELECT * INTO guesses FROM public.ticket_guesses g WHERE g.station = me FOR UPDATE;
    IF guesses.minute_start <= now() - interval '1 minute' THEN
        guesses.minute_start := now();
        guesses.wrong := 0;
    END IF;
    IF guesses.wrong >= 5 THEN
        RAISE EXCEPTION USING ERRCODE = '54000', MESSAGE = format(
            'lurn: too many wrong codes at %s; wait a minute', me);
    END IF;
    IF code IS NOT NULL AND length(code) <= 64 THEN
        UPDATE public.tickets t SET state = 'used', used_at = now(), used_by_station = me
            WHERE t.code_hash = public.lurn_ticket_hash(code) AND t.state = 'sold'
              AND t.expires_at > now()
            RETURNING t.seconds INTO granted;
    END IF;
    IF granted IS NULL THEN
        guesses.wrong := guesses.wrong + 1;
    END IF;
    UPDATE public.ticket_guesses g SET minute_start = guesses.minute_start, wrong = guesses.wrong
        WHERE g.station = me;
    RETURN granted;
END
$$;

REVOKE ALL ON FUNCTION lurn_ticket_hash(text), lurn_sell_ticket(integer, interval),
    lurn_redeem_ticket(text, text) FROM PUBLIC;
REVOKE ALL ON FUNCTION lurn_station_name(), lurn_caller_station(text),
    lurn_check_numbers(integer, integer, bigint), lurn_check_time(text, timestamptz),
    lurn_schema_version(),
    lurn_write_station(text, text, text, text, uuid, timestamptz, integer, double precision,
                       integer, bigint, boolean, integer, integer, boolean),
    lurn_write_session(uuid, text, timestamptz, timestamptz, integer, integer, bigint, text,
                       timestamptz, integer, timestamptz, boolean, boolean),
    lurn_pending_commands(text), lurn_answer_command(text, uuid, text, text, text)
    FROM PUBLIC;
