package com.stridewell.flexora.bridge;

import java.nio.charset.StandardCharsets;
import java.util.HashMap;
import java.util.Map;

import org.json.JSONException;
import org.json.JSONObject;

/**
 * The Java end of the message bridge. A message is the JSON object
 * {"calling_method_name": M, "calling_method_params": {..., "ndkIdentifier": R}}, passed as UTF-8
 * bytes both ways: a Java string's own form of the native interface is modified UTF-8, which
 * carries a character beyond the basic plane as two surrogates and which the core refuses.
 *
 * Messages from the core arrive in {@link #receiveFromNative} on the core's thread and go to the
 * receiver named by "ndkIdentifier". {@link #send} may be called from any thread; the core queues
 * what it gets and delivers it on its frame thread.
 */
public final class NativeBridge {
    /** A Java module's handler of the messages sent to its receiver id. */
    public interface Receiver {
        void onMessage(String method, JSONObject params);
    }

    // Classes here are reached without their constructors running (see ModuleAds), so no field
    // has an initialiser: the map is made on first use.
    private static Map<String, Receiver> receivers;

    private NativeBridge() {
    }

    public static synchronized void register(String receiverId, Receiver receiver) {
        if (receivers == null) {
            receivers = new HashMap<>();
        }
        receivers.put(receiverId, receiver);
    }

    private static synchronized Receiver receiverOf(String receiverId) {
        return receivers == null ? null : receivers.get(receiverId);
    }

    /** Sends the method with its parameters to the core. */
    public static void send(String method, JSONObject params) {
        sendParamsText(method, params.toString());
    }

    /** Sends the method with parameters already written as JSON text. */
    public static void sendParamsText(String method, String paramsJson) {
        String text = "{\"calling_method_name\":" + JSONObject.quote(method) + ",\"calling_method_params\":" + paramsJson + "}";
        sendToNative(text.getBytes(StandardCharsets.UTF_8));
    }

    /** The same, with both given as UTF-8 bytes (the core's own text). */
    static void sendParamsUtf8(byte[] method, byte[] paramsJson) {
        sendParamsText(new String(method, StandardCharsets.UTF_8), new String(paramsJson, StandardCharsets.UTF_8));
    }

    private static native void sendToNative(byte[] message);

    /** A message from the core; text that is no message, or names no receiver, is dropped. */
    static void receiveFromNative(byte[] message) {
        JSONObject parsed;
        try {
            parsed = new JSONObject(new String(message, StandardCharsets.UTF_8));
        } catch (JSONException malformed) {
            return;
        }
        JSONObject params = parsed.optJSONObject("calling_method_params");
        if (params == null) {
            params = new JSONObject();
        }
        Receiver receiver = receiverOf(params.optString("ndkIdentifier"));
        if (receiver != null) {
            receiver.onMessage(parsed.optString("calling_method_name"), params);
        }
    }
}
